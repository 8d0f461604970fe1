/*
 * Gives the tests a blocking HTTP client. Every call builds a request that neither follows
 * redirects nor loads or saves cookies. It then runs a local QEventLoop until the reply finishes
 * and copies the status, body, headers and the body parsed as a JSON object into an ApiReply.
 * post() adds the JSON and bearer headers that the sign-in, renewal, sign-out and telemetry
 * helpers build on. loginRepliesAtOnce() is the one path that sends several requests before
 * waiting, so all of them are in flight together. The telemetry events start from fixed templates
 * that callers change key by key through merged().
 */
#include "serverclient.h"

#include <QBuffer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

// Header names are compared without regard to case, and the first matching pair wins. A missing
// header and one with an empty value both give an empty QByteArray.
QByteArray ApiReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// Shared by send() and loginRepliesAtOnce(), so both kinds of request carry the same redirect and
// cookie rules.
QNetworkRequest requestTo(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    // Redirects are answers to check, not to follow.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Cookies too: each request carries exactly the headers the test gives it.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

// The sign-in body the server expects, with a fixed device label; the device id is the caller's.
QJsonObject signInBody(const QString &username, const QString &password, const QString &deviceId)
{
    return {{QStringLiteral("username"), username},
            {QStringLiteral("password"), password},
            {QStringLiteral("deviceId"), deviceId},
            {QStringLiteral("deviceLabel"), QStringLiteral("Windows — TEST-PC")}};
}

}  // namespace

// Blocks until the reply finishes; the nested QEventLoop lets an in-process server on this thread
// answer meanwhile. The body goes through buffer, which lives on this stack frame, so it must not
// be destroyed before the reply has finished; the wait guarantees that. status stays 0 when no
// HTTP answer came, and error is filled only in that case, so an HTTP refusal such as 401 leaves
// it empty.
ApiReply ServerClient::send(const QByteArray &method, const QString &path, const QByteArray &body,
                            const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request = requestTo(m_origin + path);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, &buffer);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ApiReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        result.headers.append({pair.first, pair.second});
    // A body that is not a JSON object, such as HTML or an array, leaves json empty, so code() and
    // message() then give empty strings.
    result.json = QJsonDocument::fromJson(result.body).object();
    if (reply->error() != QNetworkReply::NoError && result.status == 0)
        result.error = reply->errorString();
    reply->deleteLater();
    return result;
}

// An empty token adds no Authorization header, which is how tests reach the answers for requests
// without a session.
ApiReply ServerClient::post(const QString &apiPath, const QJsonObject &body, const QString &token)
{
    QList<std::pair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"},
                                                        {"Accept", "application/json"}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    return send("POST", QStringLiteral("/api/") + apiPath,
                QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

ApiReply ServerClient::login(const QString &username, const QString &password,
                             const QString &deviceId)
{
    return post(QStringLiteral("auth/login"), signInBody(username, password, deviceId));
}

// Only the statuses of loginRepliesAtOnce(), in the same order.
QList<int> ServerClient::loginsAtOnce(const QString &username, const QStringList &passwords)
{
    QList<int> statuses;
    for (const ApiReply &reply : loginRepliesAtOnce(username, passwords))
        statuses.append(reply.status);
    return statuses;
}

// Posts one sign-in per password before running the event loop once, so all of them reach the
// server side by side. pending counts down on each finished reply and stops the loop at zero, so
// at least one password is needed: only a finished reply quits the loop. Replies are read in the
// order they were sent, which keeps answers aligned with passwords. Unlike send(), error is never
// filled here.
QList<ApiReply> ServerClient::loginRepliesAtOnce(const QString &username,
                                                 const QStringList &passwords)
{
    QList<QNetworkReply *> replies;
    QEventLoop loop;
    int pending = int(passwords.size());
    for (const QString &password : passwords) {
        QNetworkRequest request = requestTo(m_origin + QStringLiteral("/api/auth/login"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // Every attempt uses the same fixed device id.
        const QByteArray body =
            QJsonDocument(signInBody(username, password, QStringLiteral("0123456789abcdef")))
                .toJson(QJsonDocument::Compact);
        QNetworkReply *reply = m_network.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
        replies.append(reply);
    }
    loop.exec();
    QList<ApiReply> answers;
    for (QNetworkReply *reply : replies) {
        ApiReply answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.json = QJsonDocument::fromJson(answer.body).object();
        for (const auto &pair : reply->rawHeaderPairs())
            answer.headers.append({pair.first, pair.second});
        answers.append(answer);
        reply->deleteLater();
    }
    return answers;
}

// A renewal sends only the refresh token in the body, with no Authorization header.
ApiReply ServerClient::refresh(const QString &refreshToken)
{
    return post(QStringLiteral("auth/refresh"), {{QStringLiteral("refreshToken"), refreshToken}});
}

// Sends the refresh token in the body and, when given, the access token as a bearer header, so
// either one can name the session to end.
ApiReply ServerClient::logout(const QString &refreshToken, const QString &accessToken)
{
    return post(QStringLiteral("auth/logout"), {{QStringLiteral("refreshToken"), refreshToken}},
                accessToken);
}

namespace {

// base is taken by value and changed: a key in overrides replaces the same key or is added, and
// keys absent from overrides keep their template values.
QJsonObject merged(QJsonObject base, const QJsonObject &overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

}  // namespace

// Posts queryEvent() with the caller's overrides merged in; for example {"il": null} replaces only
// that one key.
ApiReply ServerClient::sendQuery(const QString &accessToken, const QJsonObject &overrides)
{
    return post(QStringLiteral("telemetry/query"), merged(queryEvent(), overrides), accessToken);
}

ApiReply ServerClient::sendDownload(const QString &accessToken, const QJsonObject &overrides)
{
    return post(QStringLiteral("telemetry/download"), merged(downloadEvent(), overrides),
                accessToken);
}

// A reply without these keys, such as a 401, gives empty strings, which tests check with
// isEmpty().
Tokens ServerClient::tokensOf(const ApiReply &reply)
{
    return {reply.json.value(QStringLiteral("accessToken")).toString(),
            reply.json.value(QStringLiteral("refreshToken")).toString()};
}

// mahalleId, durationMs and success are JSON numbers or booleans, while ada and parsel are text.
// The telemetry tests change one of these to a wrong type to provoke a refusal.
QJsonObject ServerClient::queryEvent()
{
    return {
        {QStringLiteral("queryType"), QStringLiteral("ada_parsel")},
        {QStringLiteral("mahalleId"), 123992},
        {QStringLiteral("ada"), QStringLiteral("1895")},
        {QStringLiteral("parsel"), QStringLiteral("12")},
        {QStringLiteral("il"), QStringLiteral("Ankara")},
        {QStringLiteral("ilce"), QStringLiteral("Çankaya")},
        {QStringLiteral("mahalle"), QStringLiteral("Kızılay")},
        {QStringLiteral("success"), true},
        {QStringLiteral("errorMessage"), QJsonValue::Null},
        {QStringLiteral("durationMs"), 412},
        {QStringLiteral("deviceId"), QStringLiteral("0123456789abcdef0123456789abcdef")},
    };
}

// fileName repeats the mahalleId, ada and parsel of this same template. fileSize, nanFixed and
// coordsTransformed are numbers that tests replace with null or out-of-range values.
QJsonObject ServerClient::downloadEvent()
{
    return {
        {QStringLiteral("format"), QStringLiteral("dxf")},
        {QStringLiteral("mahalleId"), 123992},
        {QStringLiteral("ada"), QStringLiteral("1895")},
        {QStringLiteral("parsel"), QStringLiteral("12")},
        {QStringLiteral("fileName"), QStringLiteral("tkgm-parsel-123992-1895-12.dxf")},
        {QStringLiteral("fileSize"), 20480},
        {QStringLiteral("success"), true},
        {QStringLiteral("errorMessage"), QJsonValue::Null},
        {QStringLiteral("durationMs"), 1830},
        {QStringLiteral("dxfFixed"), true},
        {QStringLiteral("nanFixed"), 14},
        {QStringLiteral("coordsTransformed"), 96},
        {QStringLiteral("deviceId"), QStringLiteral("0123456789abcdef0123456789abcdef")},
    };
}
