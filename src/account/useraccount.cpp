#include "useraccount.h"

#include <QJsonValue>
#include <QTextBoundaryFinder>

namespace {

// A string, or the fallback when the key is missing or null; nothing for another type.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key,
                                      const QString &fallback)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

}  // namespace

std::optional<UserAccount> UserAccount::fromJson(const QJsonObject &user)
{
    const QJsonValue id = user.value(QLatin1String("id"));
    const QJsonValue username = user.value(QLatin1String("username"));
    const QJsonValue role = user.value(QLatin1String("role"));
    if (!id.isString() || !username.isString() || !role.isString())
        return std::nullopt;

    UserAccount account;
    account.id = id.toString();
    account.username = username.toString();
    const std::optional<QString> displayName =
        optionalString(user, QStringLiteral("displayName"), account.username);
    const std::optional<QString> email = optionalString(user, QStringLiteral("email"), QString());
    if (!displayName || !email)
        return std::nullopt;
    account.displayName = *displayName;
    account.email = *email;
    account.role =
        role.toString().toLower() == QLatin1String("admin") ? UserRole::admin : UserRole::user;
    const QJsonValue active = user.value(QLatin1String("active"));
    if (active.isBool())
        account.active = active.toBool();
    else if (!active.isUndefined() && !active.isNull())
        return std::nullopt;
    return account;
}

QString UserAccount::initial() const
{
    return userInitial(displayName);
}

QString userInitial(const QString &displayName)
{
    if (displayName.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayName);
    const qsizetype end = graphemes.toNextBoundary();
    // QString::toUpper maps by the Unicode tables alone, never by the locale.
    return displayName.left(end > 0 ? end : 1).toUpper();
}
