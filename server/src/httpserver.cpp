#include "httpserver.h"

#include "clientaddress.h"
#include "serverlog.h"

#include <QHttpServerRequest>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <sys/socket.h>

namespace {

// Room for the request line and headers beyond the body limit before a request counts as
// oversized; Qt's parser refuses larger header blocks by itself.
constexpr qint64 headerAllowance = 16 * 1024;

// Per connection: bytes received since the last complete request, requests being answered,
// and the idle timer.
class ConnectionState final : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionState(QTcpSocket *socket, bool secure) : QObject(socket), secure(secure)
    {
        idleTimer.setSingleShot(true);
    }

    static ConnectionState *of(QTcpSocket *socket)
    {
        return socket->findChild<ConnectionState *>(QString(), Qt::FindDirectChildrenOnly);
    }

    qint64 received = 0;
    int inFlight = 0;
    bool secure = false;
    QTimer idleTimer;
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Connect:
            return "CONNECT";
        case QHttpServerRequest::Method::Trace:
            return "TRACE";
        default:
            return "UNKNOWN";
    }
}

}  // namespace

// Creates each connection's socket itself, so that the guard sees every byte before Qt's
// HTTP server reads it, and so that TLS sockets can be handed over before their handshake.
class HttpListener final : public QTcpServer
{
public:
    HttpListener(HttpServer *server, std::optional<QSslConfiguration> tls)
        : m_server(server), m_tls(std::move(tls))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_server->watch(socket, m_tls.has_value());
        if (m_tls) {
            auto *ssl = static_cast<QSslSocket *>(socket);
            ssl->setSslConfiguration(*m_tls);
            ssl->startServerEncryption();
        }
        addPendingConnection(socket);
    }

private:
    HttpServer *m_server;
    std::optional<QSslConfiguration> m_tls;
};

HttpServer::HttpServer(Handler handler, HttpServerOptions options, QObject *parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)), m_options(std::move(options))
{
}

HttpServer::~HttpServer() = default;

bool HttpServer::listenOn(const QHostAddress &address, quint16 port,
                          const std::optional<QSslConfiguration> &tls, QString *error)
{
    auto *listener = new HttpListener(this, tls);
    if (!listener->listen(address, port)) {
        *error = listener->errorString();
        delete listener;
        return false;
    }
    m_listener = listener;
    bind(listener);
    return true;
}

quint16 HttpServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

std::optional<std::pair<QHostAddress, int>> HttpServer::parseSubnet(const QString &text)
{
    if (text.contains(u'/')) {
        const auto subnet = QHostAddress::parseSubnet(text);
        if (subnet.first.isNull())
            return std::nullopt;
        return subnet;
    }
    const QHostAddress address(text);
    if (address.isNull())
        return std::nullopt;
    return std::pair(address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
}

bool HttpServer::isTrustedProxy(const QHostAddress &address) const
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    const QHostAddress plain = mapped ? QHostAddress(v4) : address;
    for (const auto &subnet : m_options.trustedProxies) {
        if (plain.isInSubnet(subnet))
            return true;
    }
    return false;
}

void HttpServer::watch(QTcpSocket *socket, bool secure)
{
    auto *state = new ConnectionState(socket, secure);
    // Connected before Qt's server connects its own reader: sees each arrival first.
    connect(socket, &QTcpSocket::readyRead, state, [this, socket, state] {
        state->received += socket->bytesAvailable();
        state->idleTimer.stop();
        if (state->received > m_options.maxBodyBytes + headerAllowance)
            refuseOversized(socket);
    });
    connect(&state->idleTimer, &QTimer::timeout, socket, [socket, state] {
        if (state->inFlight == 0)
            socket->disconnectFromHost();
    });
    state->idleTimer.start(m_options.idleTimeout);
}

void HttpServer::refuseOversized(QTcpSocket *socket)
{
    // Qt's server must not buffer the rest: take the connection away from it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    auto *state = ConnectionState::of(socket);
    disconnect(socket, &QTcpSocket::readyRead, state, nullptr);
    const ServerResponse response = ServerResponse::error(
        413, u"payload_too_large"_qs,
        u"İstek gövdesi çok büyük (en çok %1 bayt)."_qs.arg(m_options.maxBodyBytes));
    socket->write(response.serialise(true));
    socket->flush();
    // Read and drop what still arrives, and close our side only after the answer has left:
    // closing with unread data would reset the connection and lose the answer.
    // Qt's parser keeps what it read inside a transaction: let it go.
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->readAll();
    const auto closeWrite = [socket, secure = state->secure] {
        if (socket->bytesToWrite() > 0)
            return;
        if (secure)
            socket->disconnectFromHost();
        else
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, closeWrite);
    closeWrite();
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

ServerRequest HttpServer::copyOf(const QHttpServerRequest &request, QTcpSocket *socket) const
{
    ServerRequest copy;
    copy.method = methodName(request.method());
    copy.path = request.url().path();
    copy.query = request.query();
    for (const auto &[name, value] : request.headers())
        copy.headers.append({name.toLower(), value});
    copy.body = request.body();
    const QHostAddress peer = socket->peerAddress();
    copy.secure = ConnectionState::of(socket)->secure;
    const QList<QByteArray> forwardedFor = copy.headerLines("x-forwarded-for");
    copy.clientAddress = ClientAddress::resolve(peer, forwardedFor, m_options.trustedProxies);
    if (m_options.trustedProxies.isEmpty() && !forwardedFor.isEmpty() &&
        !m_warnedUntrustedForwarding) {
        m_warnedUntrustedForwarding = true;
        qCWarning(lcServer).noquote()
            << "requests carry X-Forwarded-For but no proxy is trusted: every client behind a "
               "proxy counts as the proxy's address and shares its sign-in limit; start with "
               "--trusted-proxies ADDRESS of the proxy";
    }
    if (isTrustedProxy(peer)) {
        const QByteArray proto = copy.header("x-forwarded-proto").trimmed().toLower();
        if (!proto.isEmpty())
            copy.secure = proto == "https";
    }
    return copy;
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto *state = ConnectionState::of(socket);
    state->received = 0;
    ServerRequest copy = copyOf(request, socket);
    const bool close = m_draining || copy.header("connection").trimmed().toLower() == "close";
    if (copy.body.size() > m_options.maxBodyBytes) {
        send(socket,
             ServerResponse::error(
                 413, u"payload_too_large"_qs,
                 u"İstek gövdesi çok büyük (en çok %1 bayt)."_qs.arg(m_options.maxBodyBytes)),
             close);
        return true;
    }
    ++state->inFlight;
    ++m_inFlight;
    respond(std::move(copy), QPointer<QTcpSocket>(socket), close);
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}

QCoro::Task<> HttpServer::respond(ServerRequest request, QPointer<QTcpSocket> socket, bool close)
{
    ServerResponse response;
    try {
        auto handling = m_handler(std::move(request));
        response = co_await std::move(handling);
    } catch (const std::exception &error) {
        qCWarning(lcServer).noquote() << "request failed:" << error.what();
        response = ServerResponse::error(500, u"internal_error"_qs,
                                         u"Sunucuda bir hata oluştu. Lütfen tekrar deneyin."_qs);
    }
    --m_inFlight;
    if (socket) {
        auto *state = ConnectionState::of(socket);
        --state->inFlight;
        send(socket, response, close || m_draining);
    }
    if (m_inFlight == 0)
        Q_EMIT idle();
}

void HttpServer::send(QTcpSocket *socket, const ServerResponse &response, bool close)
{
    socket->write(response.serialise(close));
    if (close) {
        socket->disconnectFromHost();
        return;
    }
    if (auto *state = ConnectionState::of(socket); state && state->inFlight == 0)
        state->idleTimer.start(m_options.idleTimeout);
}

QCoro::Task<> HttpServer::drain(std::chrono::milliseconds grace)
{
    m_draining = true;
    if (m_listener)
        m_listener->close();
    const auto closeIdle = [this] {
        if (!m_listener)
            return;
        for (QTcpSocket *socket : m_listener->findChildren<QTcpSocket *>()) {
            auto *state = ConnectionState::of(socket);
            if (state && state->inFlight == 0)
                socket->disconnectFromHost();
        }
    };
    closeIdle();
    if (m_inFlight > 0) {
        auto finished = qCoro(this, &HttpServer::idle, grace);
        co_await std::move(finished);
    }
    closeIdle();
}

#include "httpserver.moc"
