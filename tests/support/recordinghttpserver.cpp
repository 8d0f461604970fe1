#include "recordinghttpserver.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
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

// The request in data once all of it has arrived; nullopt while more is needed.
std::optional<RecordedHttpRequest> completeRequest(const QByteArray &data)
{
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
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
            return std::nullopt;
        request.body = *body;
    } else {
        const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
        if (rest.size() < length)
            return std::nullopt;
        request.body = rest.left(length);
    }
    return request;
}

}  // namespace

RecordingHttpServer::RecordingHttpServer(QObject *parent)
    : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    start();
}

RecordingHttpServer::RecordingHttpServer(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    start();
}

RecordingHttpServer::~RecordingHttpServer()
{
    // Connections still open (a silent server's) close with the listener and report it to
    // this object: they go first, while what their handlers touch still exists.
    m_server.reset();
}

void RecordingHttpServer::start()
{
    // Not newConnection: a TLS server offers a connection only after its handshake, later.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &RecordingHttpServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

void RecordingHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    m_rawAnswer.reset();
    m_silent = false;
}

void RecordingHttpServer::setRawAnswer(QByteArray bytes)
{
    m_handler = {};
    m_rawAnswer = std::move(bytes);
    m_silent = false;
}

void RecordingHttpServer::setSilent()
{
    m_handler = {};
    m_rawAnswer.reset();
    m_silent = true;
}

QString RecordingHttpServer::url(const QString &path) const
{
    const bool tls = qobject_cast<const QSslServer *>(m_server.get()) != nullptr;
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(path);
}

void RecordingHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // Over TLS the request may have come with the end of the handshake, before the
        // connection was offered.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void RecordingHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto pending = m_pending.find(socket);
    if (pending == m_pending.end())
        return;
    pending.value() += socket->readAll();
    const std::optional<RecordedHttpRequest> request = completeRequest(pending.value());
    // A raw answer does not wait for a whole request: it models a server that does not speak
    // HTTP, or not the client's (a TLS hello sent to a plain server gets it too).
    if (!request && !m_rawAnswer)
        return;
    m_pending.remove(socket);
    if (request)
        m_requests.append(*request);
    reply(socket, request.value_or(RecordedHttpRequest{}));
    if (request)
        Q_EMIT requestRecorded();
}

void RecordingHttpServer::reply(QTcpSocket *socket, const RecordedHttpRequest &request)
{
    if (m_silent)
        return;
    if (m_rawAnswer) {
        socket->write(*m_rawAnswer);
        socket->disconnectFromHost();
        return;
    }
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
}
