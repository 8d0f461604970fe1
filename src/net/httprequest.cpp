/*
 * Builds the request line and header block that go ahead of a request's body.
 */
#include "httprequest.h"

QByteArray requestHead(const HttpRequest &request)
{
    QByteArray target =
        request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " +
                      request.url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toUtf8() +
                      "\r\n";
    for (const auto &[name, value] : request.headers) head += name + ": " + value + "\r\n";
    // A POST without a body still gets Content-Length: 0; other methods get none.
    if (request.method == "POST")
        head +=
            "Content-Length: " + QByteArray::number(request.body.value_or(QByteArray()).size()) +
            "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}
