/*
 * Reads headers, cookies and bearer tokens out of a copied request, and builds and serialises
 * answers. Header lookups compare names exactly and rely on names stored in lower case, so callers
 * pass lower-case names. The factories set status, type and body. withHeader appends extra lines,
 * which serialise writes after Content-Type and Content-Length, adding no-store caching and a
 * Connection line as asked.
 */
#include "servermessage.h"

#include <QJsonDocument>

QByteArray ServerRequest::header(const QByteArray &lowerCaseName) const
{
    // The first line with the name wins; an absent header gives an empty array, the same as an
    // empty value.
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

QList<QByteArray> ServerRequest::headerLines(const QByteArray &lowerCaseName) const
{
    QList<QByteArray> lines;
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            lines.append(value);
    }
    return lines;
}

QString ServerRequest::cookie(const QString &name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName != "cookie")
            continue;
        // Each cookie header is split on ';' and the first pair with the exact name wins, e.g.
        // "a=1; sid=xyz" gives "xyz" for sid; a pair without '=' or with nothing before it is
        // skipped.
        for (const QByteArray &pair : value.split(';')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0 && pair.left(equals).trimmed() == name.toLatin1())
                return QString::fromLatin1(pair.mid(equals + 1).trimmed());
        }
    }
    return {};
}

QString ServerRequest::bearerToken() const
{
    const QByteArray value = header("authorization").trimmed();
    // The scheme is matched without regard to case and needs one space after it; "Bearer abc"
    // gives abc, while "Basic abc" or a bare "Bearer" gives empty.
    if (value.size() < 7 || value.left(7).toLower() != "bearer ")
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

ServerResponse ServerResponse::json(int status, const QJsonObject &object)
{
    ServerResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

ServerResponse ServerResponse::error(int status, const QString &code, const QString &message)
{
    return json(status, QJsonObject{{u"code"_qs, code}, {u"message"_qs, message}});
}

ServerResponse ServerResponse::html(int status, const QByteArray &page)
{
    ServerResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = page;
    return response;
}

ServerResponse ServerResponse::redirect(const QString &location)
{
    ServerResponse response;
    // The body stays empty; the browser acts on the Location header.
    response.status = 303;
    response.contentType = "text/plain; charset=utf-8";
    response.headers.append({"Location", location.toUtf8()});
    return response;
}

ServerResponse &ServerResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

namespace {

const char *reason(int status)
{
    switch (status) {
        case 200:
            return "OK";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // Unlisted statuses still get a reason phrase, since the status line needs one.
            return "Status";
    }
}

}  // namespace

QByteArray ServerResponse::serialise(Connection connection, bool withBody) const
{
    QByteArray out;
    out.reserve(256 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    // Content-Length counts the body even when withBody is false, so a HEAD answer carries the
    // same head as the GET.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bool cacheControl = false;
    for (const auto &[name, value] : headers) {
        // The name is compared without regard to case, so a route's own Cache-Control, in any
        // spelling, replaces the default.
        cacheControl = cacheControl || name.compare("Cache-Control", Qt::CaseInsensitive) == 0;
        out += name + ": " + value + "\r\n";
    }
    // Answers carry tokens and account data: no cache keeps them.
    if (!cacheControl)
        out += "Cache-Control: no-store\r\n";
    // Default writes no Connection line, since HTTP/1.1 keeps the connection open unless told
    // otherwise.
    if (connection == Connection::Close)
        out += "Connection: close\r\n";
    else if (connection == Connection::KeepAlive)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (withBody)
        out += body;
    return out;
}
