// A request as the routes see it (copied out of the HTTP server, so it outlives the
// connection's parser) and the answer they give. Every error answer of the service is built
// by ServerResponse::error: JSON with "code" and "message".
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <utility>

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct ServerRequest
{
    QByteArray method;  // "GET", "POST", …
    QString path;       // decoded
    QUrlQuery query;
    HeaderList headers;  // names in lower case
    QByteArray body;
    QString clientAddress;  // the peer, or the client a trusted proxy names
    bool secure = false;    // arrived over TLS (directly or through a trusted proxy)

    [[nodiscard]] QByteArray header(const QByteArray &lowerCaseName) const;  // the first line
    [[nodiscard]] QList<QByteArray> headerLines(const QByteArray &lowerCaseName) const;
    [[nodiscard]] QString cookie(const QString &name) const;
    // The token of "Authorization: Bearer TOKEN", or empty.
    [[nodiscard]] QString bearerToken() const;
};

struct ServerResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HeaderList headers;

    [[nodiscard]] static ServerResponse json(int status, const QJsonObject &object);
    [[nodiscard]] static ServerResponse error(int status, const QString &code,
                                              const QString &message);
    [[nodiscard]] static ServerResponse html(int status, const QByteArray &page);
    // 303 See Other: after a form post, the browser fetches location with GET.
    [[nodiscard]] static ServerResponse redirect(const QString &location);

    ServerResponse &withHeader(const QByteArray &name, const QByteArray &value);

    // What the answer says of its connection: nothing (HTTP/1.1 keeps it open), that it stays
    // open (to an HTTP/1.0 client that asked for it), or that it closes.
    enum class Connection { Default, KeepAlive, Close };
    // The whole answer as sent, HTTP/1.1 with Content-Length. Without the body for HEAD: the
    // same head, Content-Length included, and nothing after it.
    [[nodiscard]] QByteArray serialise(Connection connection, bool withBody = true) const;
};
