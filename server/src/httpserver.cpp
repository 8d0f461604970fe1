/*
 * Accepts TCP connections from its own accept loop and wraps each one in an HttpConnection. That
 * connection moves through the phases Reading, Handling, then Sending or Idle, and finally
 * Closing, and a single one-shot timer holds the deadline of whichever phase it is in. HttpServer
 * keeps the counted connections and a per-address tally, and forget() takes a connection out of
 * both as soon as it stops counting. A complete request goes from the reader through dispatch()
 * and requestOf() to the handler inside the respond() coroutine. finish() then writes the answer
 * only to a connection that still exists and is still Handling. drain() stops accepting, closes
 * the connections that are not busy, waits for idle() or the grace period, and closes again.
 */
#include "httpserver.h"

#include "clientaddress.h"
#include "httprequestreader.h"
#include "serverlog.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// What Qt buffers of one connection's input before it stops reading from the kernel.
constexpr qint64 socketReadBuffer = 64 * 1024;
// Accepts per wake-up, so that a flood of new connections cannot starve the answers.
constexpr int acceptsPerWake = 64;
// Each consecutive accept failure doubles the pause, up to the cap: 50, 100, 200, 400, 800, 1000,
// 1000 ms.
constexpr std::chrono::milliseconds firstBackoff{50};
constexpr std::chrono::milliseconds longestBackoff{1000};
// How long a connection being closed may still take its last answer before it is reset.
constexpr std::chrono::milliseconds lingerTime{2000};
// While the report timer runs, refusals are only counted. The timer logs one summary line per
// interval and stops itself after an interval with no refusals.
constexpr std::chrono::seconds refusalReportInterval{10};

// The same 503 serves evicted connections that were still reading and refused newcomers on plain
// TCP.
ServerResponse tooBusy()
{
    return ServerResponse::error(
               503, u"too_many_connections"_qs,
               u"Sunucu şu anda çok meşgul. Lütfen biraz sonra tekrar deneyin."_qs)
        .withHeader("Retry-After", "5");
}

// Deadlines and the oldest-connection comparisons use the steady clock, so wall-clock changes do
// not move them.
std::chrono::steady_clock::time_point now()
{
    return std::chrono::steady_clock::now();
}

// Sends what is buffered, then closes our side and reads and drops what still arrives until
// the client closes too or lingerTime has passed: closing with unread input would reset the
// connection at once and could lose the answer on its way.
void closeGently(QTcpSocket *socket, bool secure)
{
    // Input that arrives later is read and dropped, so nothing unread is left in the kernel when
    // the socket finally closes.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->readAll();
    // This returns while Qt still holds unwritten bytes. Because it runs again on every
    // bytesWritten, the write side closes right after the last byte leaves, and it does nothing
    // once the socket is no longer connected.
    const auto closeWrite = [socket, secure] {
        if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
            return;
        // A TLS socket is closed through Qt so its encryption layer is wound down. Plain TCP only
        // half-closes its write side, so reading and dropping can continue.
        if (secure)
            socket->disconnectFromHost();
        else
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, closeWrite);
    closeWrite();
    // The context object ties the timer to the socket: if the socket is deleted first, the abort
    // never runs.
    QTimer::singleShot(lingerTime, socket, [socket] { socket->abort(); });
}

}  // namespace

// One client connection: reads one request at a time, hands it to the server, writes its
// answer, and keeps the deadline of whatever it waits for.
class HttpConnection final : public QObject
{
    Q_OBJECT

public:
    // The phase decides what the single timer's expiry means in timedOut(), and which connections
    // makeRoom() may evict.
    enum class Phase {
        Reading,   // a request, up to the request deadline
        Handling,  // the handler works on it: no deadline of the client's
        Sending,   // the answer waits to be taken, up to the request deadline
        Idle,      // kept alive between requests, up to the idle time-out
        Closing,   // no longer counted; gone after lingerTime at the latest
    };

    // capped means the peer is not a trusted proxy, so the connection counts toward its address's
    // limit. The reader's field limit is fixed at 100 here.
    HttpConnection(HttpServer *server, QTcpSocket *socket, const QHostAddress &peer,
                   QString address, bool secure, bool capped)
        : QObject(server),
          m_server(server),
          m_socket(socket),
          m_peer(peer),
          m_address(std::move(address)),
          m_secure(secure),
          m_capped(capped),
          m_reader({server->m_options.maxHeadBytes, 100, server->m_options.maxBodyBytes})
    {
        // Reparenting the socket makes deleting the connection delete its socket as well.
        m_socket->setParent(this);
        // While a request is being handled nothing is read, so Qt stops pulling from the kernel at
        // 64 KiB and TCP flow control slows the client.
        m_socket->setReadBufferSize(socketReadBuffer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
        connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readable);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
        connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::gone);
        // The first request's deadline runs from the connection: a TLS handshake counts.
        enter(Phase::Reading, server->m_options.requestTimeout);
    }

    // forget() ignores a connection it has already removed, so this call is harmless after gone()
    // or closeWithAnswer().
    ~HttpConnection() override { m_server->forget(this); }

    [[nodiscard]] Phase phase() const { return m_phase; }
    // This is when the current phase began; makeRoom() picks the connection with the earliest
    // value.
    [[nodiscard]] std::chrono::steady_clock::time_point since() const { return m_since; }
    [[nodiscard]] const QString &address() const { return m_address; }
    [[nodiscard]] const QHostAddress &peer() const { return m_peer; }
    [[nodiscard]] bool secure() const { return m_secure; }
    [[nodiscard]] bool capped() const { return m_capped; }
    [[nodiscard]] QTcpSocket *socket() const { return m_socket; }

    // For the answer: the request asked for HEAD, to keep the connection, spoke HTTP/1.0.
    bool headOnly = false;
    // dispatch() sets these three before the handler runs, and finish() reads them.
    bool keepAlive = true;
    bool http10 = false;

    // The answer is dropped if the connection left Handling or lost its peer in the meantime.
    void finish(const ServerResponse &response)
    {
        if (m_phase != Phase::Handling || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        // The connection closes when the request did not keep it alive or the server is draining.
        // HTTP/1.0 must be told keep-alive explicitly, while 1.1 keeps it by default.
        const bool close = !keepAlive || m_server->m_draining;
        const auto framing = close    ? ServerResponse::Connection::Close
                             : http10 ? ServerResponse::Connection::KeepAlive
                                      : ServerResponse::Connection::Default;
        // For HEAD the body is left out of the serialised answer.
        m_socket->write(response.serialise(framing, !headOnly));
        if (close) {
            closeWithAnswer({});
            return;
        }
        // When bytes remain in Qt's buffer, written() waits for them under the request deadline
        // before moving to the next request.
        if (m_socket->bytesToWrite() > 0) {
            enter(Phase::Sending, m_server->m_options.requestTimeout);
            return;
        }
        next();
    }

    // Makes room for a newcomer: an idle connection closes, one still reading is told 503.
    void evict()
    {
        // An idle connection is closed without an answer. It is forgotten first, so the newcomer's
        // slot is free at once.
        if (m_phase == Phase::Idle) {
            m_server->forget(this);
            m_phase = Phase::Closing;
            m_timer.stop();
            m_socket->disconnectFromHost();
            QTimer::singleShot(lingerTime, m_socket, [socket = m_socket] { socket->abort(); });
            return;
        }
        // A connection still reading is answered 503 and closed. closeWithAnswer() forgets it
        // right away.
        LogLine("connection.evicted").add("addr", m_address);
        closeWithAnswer(tooBusy());
    }

    // Closes at once unless an answer is being handled (drain() waits for those).
    void closeUnlessBusy()
    {
        // Handling connections are left to finish(), and Closing ones are already forgotten.
        if (m_phase == Phase::Handling || m_phase == Phase::Closing)
            return;
        m_server->forget(this);
        m_phase = Phase::Closing;
        m_timer.stop();
        m_socket->disconnectFromHost();
        QTimer::singleShot(lingerTime, m_socket, [socket = m_socket] { socket->abort(); });
    }

private:
    // Each call replaces the previous deadline, because the one timer serves every phase.
    void enter(Phase phase, std::chrono::milliseconds deadline)
    {
        m_phase = phase;
        m_since = now();
        m_timer.start(deadline);
    }

    void readable()
    {
        // The first bytes on an idle connection start a new request deadline.
        if (m_phase == Phase::Idle)
            enter(Phase::Reading, m_server->m_options.requestTimeout);
        // Input that arrives while Handling or Sending is left unread in the socket.
        if (m_phase != Phase::Reading)
            return;  // left in the socket's bounded buffer until this request is answered
        m_input += m_socket->readAll();
        parse();
    }

    void parse()
    {
        // read() consumes from the front of m_input and leaves any pipelined bytes of the next
        // request there.
        switch (m_reader.read(m_input)) {
            case HttpRequestReader::Progress::NeedMore:
                // "100 Continue" is sent at most once per request, only after the head is read and
                // while the body is still awaited. The flag is reset on Complete.
                if (m_reader.awaitingBody() && m_reader.current().expectsContinue &&
                    !m_continueSent) {
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                    m_continueSent = true;
                }
                return;
            case HttpRequestReader::Progress::Refused: {
                const HttpRefusal &refusal = m_reader.refusal();
                LogLine("request.refused")
                    .add("status", refusal.status)
                    .add("reason", refusal.code)
                    .add("addr", m_address);
                closeWithAnswer(
                    ServerResponse::error(refusal.status, refusal.code, refusal.message));
                return;
            }
            case HttpRequestReader::Progress::Complete:
                // The handler's time has no client deadline.
                m_timer.stop();
                m_phase = Phase::Handling;
                m_continueSent = false;
                // take() empties the reader, which is then ready for the next request.
                m_server->dispatch(this, m_reader.take());
                return;
        }
    }

    void written()
    {
        // Sending ends only when Qt's write buffer is empty.
        if (m_phase == Phase::Sending && m_socket->bytesToWrite() == 0)
            next();
    }

    // The next request: already received (pipelined) or yet to come.
    void next()
    {
        // The connection goes Idle only when nothing is buffered, either in m_input or in the
        // socket. Otherwise the next request's deadline starts now.
        if (m_input.isEmpty() && m_socket->bytesAvailable() == 0) {
            enter(Phase::Idle, m_server->m_options.idleTimeout);
            return;
        }
        enter(Phase::Reading, m_server->m_options.requestTimeout);
        // Queued: a long pipeline must not answer itself recursively.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The queued call can run after the connection was closed or timed out, so it acts
                // only while still Reading.
                if (m_phase != Phase::Reading)
                    return;
                m_input += m_socket->readAll();
                parse();
            },
            Qt::QueuedConnection);
    }

    void timedOut()
    {
        switch (m_phase) {
            case Phase::Reading:
                // Blank lines do not make started() true. A connection that sent nothing is
                // aborted without a 408.
                if (!m_reader.started() && m_input.isEmpty() && m_socket->bytesAvailable() == 0) {
                    // Nothing sent (or no TLS handshake finished): nobody to answer.
                    m_server->forget(this);
                    m_phase = Phase::Closing;
                    m_socket->abort();
                    return;
                }
                LogLine("request.timed_out").add("addr", m_address);
                ++m_server->m_figures.requestsTimedOut;
                closeWithAnswer(ServerResponse::error(408, u"request_timeout"_qs,
                                                      u"İstek zamanında tamamlanmadı."_qs));
                return;
            case Phase::Idle:
                // An idle time-out closes the connection the way drain() does: it is forgotten,
                // then disconnected, then aborted after the linger time.
                closeUnlessBusy();
                return;
            case Phase::Sending:
            // An answer the client does not take in time is not waited for: abort() resets the
            // connection.
            case Phase::Closing:
                m_socket->abort();
                return;
            case Phase::Handling:
                return;
        }
    }

    // Writes the answer (if any) with "Connection: close" and closes gently.
    void closeWithAnswer(const std::optional<ServerResponse> &answer)
    {
        // The connection is forgotten before anything is written, so the counts drop even if
        // closing takes up to lingerTime.
        m_server->forget(this);
        m_phase = Phase::Closing;
        m_timer.stop();
        if (answer)
            m_socket->write(answer->serialise(ServerResponse::Connection::Close));
        // Without this, readable() would go on parsing; from here closeGently()'s own handler
        // drops the input.
        disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
        closeGently(m_socket, m_secure);
    }

    // deleteLater() deletes the connection and its socket. The destructor's forget() is then a
    // no-op.
    void gone()
    {
        m_server->forget(this);
        m_phase = Phase::Closing;
        m_timer.stop();
        deleteLater();
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    QHostAddress m_peer;
    QString m_address;
    bool m_secure;
    bool m_capped;
    HttpRequestReader m_reader;
    QByteArray m_input;
    QTimer m_timer;
    // This matches the enter(Phase::Reading) call made in the constructor.
    Phase m_phase = Phase::Reading;
    std::chrono::steady_clock::time_point m_since;
    bool m_continueSent = false;
};

HttpServer::HttpServer(Handler handler, HttpServerOptions options, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_options(std::move(options))
{
    m_acceptRetry = new QTimer(this);
    m_acceptRetry->setSingleShot(true);
    // After the pause the notifier is re-enabled and accepting is tried at once.
    connect(m_acceptRetry, &QTimer::timeout, this, [this] {
        if (!m_acceptNotifier)
            return;
        m_acceptNotifier->setEnabled(true);
        acceptPending();
    });
    m_refusalReport = new QTimer(this);
    m_refusalReport->setInterval(refusalReportInterval);
    connect(m_refusalReport, &QTimer::timeout, this, [this] {
        // After a quiet interval the timer stops. The next refusal is then logged with its reason
        // and address, and it restarts the timer.
        if (m_refusedSinceReport == 0) {
            m_refusalReport->stop();
            return;
        }
        LogLine("connection.refused").add("count", m_refusedSinceReport);
        m_refusedSinceReport = 0;
    });
}

// Sockets are disconnected from their connections so that no socket signal reaches a connection
// while it is being deleted.
HttpServer::~HttpServer()
{
    // The notifier must go before its descriptor is closed with the listener.
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    for (HttpConnection *connection : std::as_const(m_connections))
        disconnect(connection->socket(), nullptr, connection, nullptr);
    // Each connection's destructor calls forget() on this server, which still exists at that
    // point.
    qDeleteAll(findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly));
}

bool HttpServer::listenOn(const QHostAddress &address, quint16 port,
                          const std::optional<QSslConfiguration> &tls, QString *error)
{
    // The listener is a child of the server, so it is closed with it.
    auto *listener = new QTcpServer(this);
    if (!listener->listen(address, port)) {
        *error = listener->errorString();
        delete listener;
        return false;
    }
    // Qt's own accept loop spins when accept fails for want of descriptors: this one backs off.
    listener->pauseAccepting();
    m_listener = listener;
    m_tls = tls;
    m_acceptNotifier =
        new QSocketNotifier(listener->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &HttpServer::acceptPending);
    return true;
}

quint16 HttpServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void HttpServer::acceptPending()
{
    if (!m_listener || !m_acceptNotifier)
        return;
    // At most acceptsPerWake connections are accepted per call, and then control returns to the
    // event loop.
    const int listening = int(m_listener->socketDescriptor());
    for (int i = 0; i < acceptsPerWake; ++i) {
        const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        const int error = errno;
        // A success or an empty queue shows that resources are available again: the backoff resets
        // and its end is logged once.
        if (descriptor >= 0 || error == EAGAIN || error == EWOULDBLOCK) {
            if (m_acceptBackoff > 0ms) {
                LogLine("accept.resumed");
                m_acceptBackoff = 0ms;
            }
        }
        if (descriptor >= 0) {
            admit(descriptor);
            continue;
        }
        // A shortage of descriptors or memory pauses accepting. Errors that concern only one
        // connection move on to the next, and anything else, EAGAIN included, waits for the next
        // notification.
        switch (error) {
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                backOff(error);
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            default:
                return;
        }
    }
}

void HttpServer::backOff(int error)
{
    m_acceptNotifier->setEnabled(false);
    const bool first = m_acceptBackoff == 0ms;
    m_acceptBackoff = first ? firstBackoff : qMin(m_acceptBackoff * 2, longestBackoff);
    // Only the first failure of a run is logged; acceptPending() logs when accepting resumes.
    if (first) {
        LogLine("accept.failed")
            .add("reason", QString::fromLocal8Bit(std::strerror(error)))
            .add("retry_ms", qint64(m_acceptBackoff.count()));
    }
    m_acceptRetry->start(m_acceptBackoff);
}

void HttpServer::admit(qintptr descriptor)
{
    // The server owns the socket until HttpConnection reparents it.
    QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    // The socket did not take the descriptor, so the descriptor is closed here.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    const QString address = ClientAddress::text(peer);
    // Trusted proxies have no per-address cap but still count toward maxConnections.
    const bool capped = !isTrustedProxy(peer);
    if (m_draining) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!makeRoom(address, capped)) {
        // When makeRoom() evicted the address's idle connection but then failed on the total, the
        // address count has already dropped, so the reason reported is "total".
        const bool perAddress =
            capped && m_perAddress.value(address) >= m_options.maxConnectionsPerAddress;
        refuseConnection(socket, address, perAddress ? "per_address" : "total");
        return;
    }
    // The handshake starts after the connection exists, so it counts toward the first request's
    // deadline.
    auto *connection = new HttpConnection(this, socket, peer, address, m_tls.has_value(), capped);
    m_connections.append(connection);
    if (capped)
        ++m_perAddress[address];
    if (m_tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        ssl->setSslConfiguration(*m_tls);
        ssl->startServerEncryption();
    }
}

bool HttpServer::makeRoom(const QString &address, bool capAddress)
{
    // The earliest since() among eligible connections wins; on a tie, the one earlier in the list
    // stays.
    const auto oldest = [this](const auto &eligible) {
        HttpConnection *found = nullptr;
        for (HttpConnection *connection : std::as_const(m_connections)) {
            if (eligible(connection) && (!found || connection->since() < found->since()))
                found = connection;
        }
        return found;
    };
    using Phase = HttpConnection::Phase;
    // For example, with a limit of 64 and 64 open from one address, its oldest idle connection
    // goes. If it has none, the newcomer is refused even when total room remains.
    if (capAddress && m_perAddress.value(address) >= m_options.maxConnectionsPerAddress) {
        // The address's own idle connection may go; its requests under way may not.
        HttpConnection *idle = oldest([&](HttpConnection *c) {
            return c->capped() && c->address() == address && c->phase() == Phase::Idle;
        });
        if (!idle)
            return false;
        idle->evict();
    }
    // Idle connections are evicted first, then the one that has been reading longest. Handling and
    // Sending connections are never evicted.
    if (m_connections.size() >= m_options.maxConnections) {
        HttpConnection *victim =
            oldest([](HttpConnection *c) { return c->phase() == Phase::Idle; });
        if (!victim)
            victim = oldest([](HttpConnection *c) { return c->phase() == Phase::Reading; });
        if (!victim)
            return false;
        victim->evict();
    }
    return true;
}

void HttpServer::refuseConnection(QTcpSocket *socket, const QString &address, const char *reason)
{
    // The refused socket is deleted once it disconnects.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (qstrcmp(reason, "per_address") == 0)
        ++m_figures.refusedAtAddressCap;
    else
        ++m_figures.refusedAtTotalCap;
    if (m_refusalReport->isActive()) {
        ++m_refusedSinceReport;
    } else {
        LogLine("connection.refused").add("reason", QLatin1String(reason)).add("addr", address);
        m_refusalReport->start();
    }
    if (m_tls) {
        // No answer can be read before a handshake that would cost more than the refusal.
        socket->abort();
        return;
    }
    socket->write(tooBusy().serialise(ServerResponse::Connection::Close));
    closeGently(socket, false);
}

HttpServer::Figures HttpServer::figures() const
{
    // Only counted connections appear here; Closing ones are already forgotten.
    Figures figures = m_figures;
    figures.connectionsOpen = m_connections.size();
    return figures;
}

void HttpServer::forget(HttpConnection *connection)
{
    // Repeated calls are common and do nothing, so a per-address count never drops twice for one
    // connection.
    if (!m_connections.removeOne(connection))
        return;
    if (connection->capped()) {
        auto count = m_perAddress.find(connection->address());
        // The entry is removed at zero, so the hash holds only addresses with open connections.
        if (count != m_perAddress.end() && --*count <= 0)
            m_perAddress.erase(count);
    }
}

std::optional<std::pair<QHostAddress, int>> HttpServer::parseSubnet(const QString &text)
{
    return ClientAddress::parseSubnet(text);
}

bool HttpServer::isTrustedProxy(const QHostAddress &address) const
{
    return ClientAddress::isTrusted(address, m_options.trustedProxies);
}

ServerRequest HttpServer::requestOf(ParsedRequest parsed, const QHostAddress &peer,
                                    bool secure) const
{
    ServerRequest copy;
    // HEAD is answered as GET would be; the connection leaves the body out.
    copy.method = parsed.method == "HEAD" ? QByteArray("GET") : parsed.method;
    // Origin form under a placeholder authority, so that a path such as "//x" stays a path.
    const QUrl url = QUrl::fromEncoded(
        parsed.target.startsWith('/') ? "http://request" + parsed.target : parsed.target);
    copy.path = url.path();
    copy.query = QUrlQuery(url);
    copy.headers = std::move(parsed.headers);
    copy.body = std::move(parsed.body);
    copy.secure = secure;
    // resolve() decides from the peer and the trusted proxies whether the forwarded addresses are
    // believed.
    const QList<QByteArray> forwardedFor = copy.headerLines("x-forwarded-for");
    copy.clientAddress = ClientAddress::resolve(peer, forwardedFor, m_options.trustedProxies);
    // The warning is given once per server. The flag is mutable because requestOf() is const.
    if (m_options.trustedProxies.isEmpty() && !forwardedFor.isEmpty() &&
        !m_warnedUntrustedForwarding) {
        m_warnedUntrustedForwarding = true;
        qCWarning(lcServer).noquote()
            << "requests carry X-Forwarded-For but no proxy is trusted: every client behind a "
               "proxy counts as the proxy's address and shares its sign-in limit; start with "
               "--trusted-proxies ADDRESS of the proxy";
    }
    // Only a trusted peer may set secure: an empty header keeps the socket's value, and any value
    // other than "https" makes it false.
    if (isTrustedProxy(peer)) {
        const QByteArray proto = copy.header("x-forwarded-proto").trimmed().toLower();
        if (!proto.isEmpty())
            copy.secure = proto == "https";
    }
    return copy;
}

void HttpServer::dispatch(HttpConnection *connection, ParsedRequest parsed)
{
    connection->headOnly = parsed.method == "HEAD";
    connection->keepAlive = parsed.keepAlive;
    connection->http10 = parsed.minorVersion == 0;
    ServerRequest request = requestOf(std::move(parsed), connection->peer(), connection->secure());
    // The in-flight count covers every request from dispatch until respond() ends, including one
    // whose connection has gone.
    ++m_inFlight;
    // A connection deleted while the handler works becomes null here instead of dangling.
    respond(std::move(request), QPointer<HttpConnection>(connection));
}

QCoro::Task<ServerResponse> HttpServer::answer(ServerRequest request)
{
    // A std::exception thrown by calling the handler or while awaiting its task ends in the 500
    // below.
    try {
        auto handling = m_handler(std::move(request));
        co_return co_await std::move(handling);
    } catch (const std::exception &error) {
        qCWarning(lcServer).noquote() << "request failed:" << error.what();
    }
    co_return ServerResponse::error(500, u"internal_error"_qs,
                                    u"Sunucuda bir hata oluştu. Lütfen tekrar deneyin."_qs);
}

QCoro::Task<> HttpServer::respond(ServerRequest request, QPointer<HttpConnection> connection)
{
    auto answering = answer(std::move(request));
    const ServerResponse response = co_await std::move(answering);
    --m_inFlight;
    if (connection)
        connection->finish(response);
    // drain() waits for this signal.
    if (m_inFlight == 0)
        Q_EMIT idle();
}

QCoro::Task<> HttpServer::drain(std::chrono::milliseconds grace)
{
    // The notifier is deleted before the listener closes its descriptor, as in the destructor.
    m_draining = true;
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    m_acceptRetry->stop();
    if (m_listener)
        m_listener->close();
    const auto closeWaiting = [this] {
        // closeUnlessBusy() removes connections from m_connections, so the loop runs over a copy.
        for (HttpConnection *connection : QList<HttpConnection *>(m_connections))
            connection->closeUnlessBusy();
    };
    closeWaiting();
    // The wait resumes on idle() or after grace, whichever comes first.
    if (m_inFlight > 0) {
        auto finished = qCoro(this, &HttpServer::idle, grace);
        co_await std::move(finished);
    }
    // Connections still Handling after the grace period are skipped again; finish() closes them
    // when their answers come, because m_draining is set.
    closeWaiting();
}

#include "httpserver.moc"
