// Who is signed in, replaced as a whole on every change. A user is signed in exactly when
// `user` is present; the message of a failed sign-in only ever comes without a user. A user
// whose password was set by an administrator (or is the installation's initial one) must
// choose a new one before anything else.
#pragma once

#include "useraccount.h"

#include <QString>

#include <optional>

struct SessionState
{
    std::optional<UserAccount> user;
    std::optional<QString> errorMessage;
    bool mustChangePassword = false;

    friend bool operator==(const SessionState &, const SessionState &) = default;
};

// The outcome of a sign-in. The login screen only tells success from the rest.
enum class AuthResult { success, invalidCredentials, inactive, networkError };

// What the backend asks of a new password, as its sign-in answer tells.
struct PasswordRules
{
    int minLength = 1;
    int maxLength = 1024;
    QString text;  // the rules in the backend's words; empty when it sent none

    friend bool operator==(const PasswordRules &, const PasswordRules &) = default;
};

// The outcome of a password change: nothing on success, else the message for the user.
struct PasswordChangeResult
{
    bool changed = false;
    QString message;
};
