// A small blocking HTTP client for the service's tests: one request at a time through
// QNetworkAccessManager, waiting in a nested event loop (the in-process server keeps
// answering meanwhile).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>

struct ApiReply
{
    int status = 0;  // 0: no HTTP answer (see error)
    QByteArray body;
    QJsonObject json;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString error;

    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] QString code() const { return json.value(QStringLiteral("code")).toString(); }
    [[nodiscard]] QString message() const
    {
        return json.value(QStringLiteral("message")).toString();
    }
};

struct Tokens
{
    QString access;
    QString refresh;
};

class ServerClient final
{
public:
    explicit ServerClient(QString origin) : m_origin(std::move(origin)) {}

    ApiReply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                  const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    // POST of a JSON object to /api/PATH, with "Authorization: Bearer TOKEN" when given.
    ApiReply post(const QString &apiPath, const QJsonObject &body, const QString &token = {});

    ApiReply login(const QString &username, const QString &password,
                   const QString &deviceId = QStringLiteral("0123456789abcdef0123456789abcdef"));
    // Sign-ins with each password, all sent before the first answer is read; their statuses
    // in the order of the passwords.
    QList<int> loginsAtOnce(const QString &username, const QStringList &passwords);
    QList<ApiReply> loginRepliesAtOnce(const QString &username, const QStringList &passwords);
    ApiReply refresh(const QString &refreshToken);
    ApiReply logout(const QString &refreshToken, const QString &accessToken = {});
    ApiReply sendQuery(const QString &accessToken, const QJsonObject &overrides = {});
    ApiReply sendDownload(const QString &accessToken, const QJsonObject &overrides = {});

    // The tokens of a 200 sign-in or renewal answer.
    [[nodiscard]] static Tokens tokensOf(const ApiReply &reply);

    // Events as the program sends them: every key, in order.
    [[nodiscard]] static QJsonObject queryEvent();
    [[nodiscard]] static QJsonObject downloadEvent();

private:
    QString m_origin;
    QNetworkAccessManager m_network;
};
