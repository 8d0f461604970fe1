// The signed-in user as the backend describes them in an authentication answer. No decision
// of the program depends on the role; it is kept with the account.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QString>

#include <optional>

enum class UserRole { admin, user };

class UserAccount
{
    Q_GADGET
    QML_VALUE_TYPE(userAccount)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString username MEMBER username CONSTANT)
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)

public:
    QString id;
    QString username;
    QString displayName;
    QString email;
    UserRole role = UserRole::user;
    std::optional<bool> active;

    // Reads the "user" object of an answer; nothing when a rule is broken: "id", "username"
    // and "role" must be strings, "displayName" and "email" strings when present and not
    // null, "active" a boolean when present and not null.
    [[nodiscard]] static std::optional<UserAccount> fromJson(const QJsonObject &user);

    // The first grapheme of the display name, upper-cased without regard to locale ("ç"
    // gives "Ç", "i" gives "I"); "?" when the display name is empty.
    [[nodiscard]] QString initial() const;

    friend bool operator==(const UserAccount &, const UserAccount &) = default;
};

// The first grapheme of text, upper-cased without regard to locale; "?" for empty text.
[[nodiscard]] QString userInitial(const QString &displayName);
