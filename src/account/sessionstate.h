// Who is signed in, replaced as a whole on every change. A user is signed in exactly when
// `user` is present; the message of a failed sign-in only ever comes without a user.
#pragma once

#include "useraccount.h"

#include <QString>

#include <optional>

struct SessionState
{
    std::optional<UserAccount> user;
    std::optional<QString> errorMessage;

    friend bool operator==(const SessionState &, const SessionState &) = default;
};

// The outcome of a sign-in. The login screen only tells success from the rest.
enum class AuthResult { success, invalidCredentials, inactive, networkError };
