#include "recordinghttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

bool hasHeader(const QList<std::pair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Decodes a chunked body when all of it has arrived; nullopt while more is needed.
std::optional<QByteArray> dechunk(const QByteArray &data)
{
    QByteArray body;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok)
            return body;  // malformed: hand over what there is
        pos = lineEnd + 2;
        if (size == 0) {
            // The last chunk is followed by optional trailer lines and an empty line.
            const bool complete =
                data.mid(pos).startsWith("\r\n") || data.indexOf("\r\n\r\n", pos) >= 0;
            return complete ? std::optional(body) : std::nullopt;
        }
        if (data.size() < pos + size + 2)
            return std::nullopt;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

}  // namespace

RecordingHttpServer::RecordingHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

RecordingHttpServer::~RecordingHttpServer() = default;

QString RecordingHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void RecordingHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void RecordingHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto pending = m_pending.find(socket);
    if (pending == m_pending.end())
        return;
    QByteArray &data = pending.value();
    data += socket->readAll();

    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    RecordedHttpRequest request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const QByteArray rest = data.mid(headerEnd + 4);
    if (request.header("Transfer-Encoding").value_or(QByteArray()).toLower() == "chunked") {
        const std::optional<QByteArray> body = dechunk(rest);
        if (!body)
            return;
        request.body = *body;
    } else {
        const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
        if (rest.size() < length)
            return;
        request.body = rest.left(length);
    }
    m_pending.remove(socket);

    m_requests.append(request);
    HttpTestResponse response = m_handler ? m_handler(request) : HttpTestResponse{};
    if (!hasHeader(response.headers, "Content-Length"))
        response.headers.append({"Content-Length", QByteArray::number(response.body.size())});
    response.headers.append({QByteArray("Connection"), QByteArray("close")});

    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                        reasonPhrase(response.status) + "\r\n";
    for (const auto &[key, value] : response.headers) answer += key + ": " + value + "\r\n";
    answer += "\r\n" + response.body;
    socket->write(answer);
    socket->disconnectFromHost();
    Q_EMIT requestRecorded();
}
