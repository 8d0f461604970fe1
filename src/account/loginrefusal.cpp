#include "loginrefusal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

LoginRefusal loginErrorFromBody(const QString &body)
{
    const LoginRefusal unreadable{AuthResult::invalidCredentials,
                                  QStringLiteral("Kullanıcı adı veya şifre hatalı.")};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unreadable;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("code"));
    const QJsonValue message = object.value(QLatin1String("message"));
    const auto absentOrString = [](const QJsonValue &value) {
        return value.isUndefined() || value.isString();
    };
    if (!absentOrString(code) || !absentOrString(message))
        return unreadable;
    return {code.toString() == QLatin1String("inactive") ? AuthResult::inactive
                                                         : AuthResult::invalidCredentials,
            message.isString() ? message.toString() : QStringLiteral("Giriş başarısız.")};
}
