// One HTTP request as the program's clients build it, and the answer they get back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    // "GET" or "POST".
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    // Sent in this order and nothing else of the client's own (no cookie jar, no cache).
    HttpHeaderList headers;
    // Posted as it is; a POST without one sends no body at all.
    std::optional<QByteArray> body;
};

// The request line and header block as sent: Host first, then the request's headers, a
// Content-Length for a POST, and Connection: close.
[[nodiscard]] QByteArray requestHead(const HttpRequest &request);

struct HttpResponse
{
    int statusCode = 0;
    HttpHeaderList headers;
    QByteArray body;
    // Where the answer came from, after redirects.
    QUrl url;

    // The first header of that name, in any letter case.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    }
};
