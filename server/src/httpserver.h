// The HTTP side of the service: a listener that reads each request itself (HttpRequestReader),
// hands it to an asynchronous handler and writes the answer when the handler is done, so that
// a request waiting for the database or a password hash holds nothing up.
//
// It meets slow and hostile clients with bounds on everything a client controls:
// - a deadline for each whole request, from its first byte (for a new connection, from the
//   connection, TLS handshake included) to its last, and for each answer to be taken; 408 and
//   a closed connection when it passes; kept-alive connections close after the idle time-out;
// - at most maxConnections connections, and maxConnectionsPerAddress from one client address
//   (trusted proxies excepted); at the cap a newcomer is answered 503, unless an idle
//   connection (or, for the total, the one that has waited longest for its request) makes room;
// - an accept that fails for want of descriptors backs off instead of spinning;
// - pipelined requests are read one after the other, each once the one before is answered, so
//   answers go out in request order and one connection holds one request in flight;
// - HEAD is answered as GET without the body; HTTP/1.0 closes unless it asked for keep-alive.
// drain() stops accepting, lets the requests in flight finish and then closes every connection.
#pragma once

#include "servermessage.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class HttpConnection;
class QSocketNotifier;
class QTcpServer;
class QTimer;
struct ParsedRequest;

struct HttpServerOptions
{
    qint64 maxBodyBytes = 64 * 1024;
    qsizetype maxHeadBytes = 16 * 1024;
    // Peers whose X-Forwarded-For and X-Forwarded-Proto are believed: addresses or subnets.
    QList<std::pair<QHostAddress, int>> trustedProxies;
    std::chrono::milliseconds requestTimeout{30000};
    std::chrono::milliseconds idleTimeout{60000};
    int maxConnections = 1000;
    int maxConnectionsPerAddress = 64;
};

class HttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpServer)

public:
    using Handler = std::function<QCoro::Task<ServerResponse>(ServerRequest)>;

    HttpServer(Handler handler, HttpServerOptions options, QObject *parent = nullptr);
    ~HttpServer() override;

    // Port 0 picks a free port. On failure, false and a one-line reason.
    [[nodiscard]] bool listenOn(const QHostAddress &address, quint16 port,
                                const std::optional<QSslConfiguration> &tls, QString *error);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] int requestsInFlight() const { return m_inFlight; }

    // What the bounds above did since the start, for the service's metrics.
    struct Figures
    {
        qint64 connectionsOpen = 0;
        qint64 refusedAtTotalCap = 0;
        qint64 refusedAtAddressCap = 0;
        qint64 requestsTimedOut = 0;
    };
    [[nodiscard]] Figures figures() const;

    // Stops accepting, waits up to `grace` for the requests in flight, closes the connections.
    [[nodiscard]] QCoro::Task<> drain(std::chrono::milliseconds grace);

    // "a.b.c.d", "a.b.c.d/n", "::1", … as a subnet; nullopt when malformed.
    [[nodiscard]] static std::optional<std::pair<QHostAddress, int>> parseSubnet(
        const QString &text);

    // What a connection does between reading a request and writing its answer: the request
    // as the routes see it (a trusted proxy's client resolved), then the handler's answer,
    // 500 when it throws. Tests and the fuzzer reach the routes this way without a socket.
    [[nodiscard]] ServerRequest requestOf(ParsedRequest parsed, const QHostAddress &peer,
                                          bool secure) const;
    [[nodiscard]] QCoro::Task<ServerResponse> answer(ServerRequest request);

Q_SIGNALS:
    void idle();  // the last request in flight has been answered

private:
    friend class HttpConnection;

    void acceptPending();
    void backOff(int error);
    void admit(qintptr descriptor);
    [[nodiscard]] bool makeRoom(const QString &address, bool capAddress);
    void refuseConnection(class QTcpSocket *socket, const QString &address, const char *reason);
    void forget(HttpConnection *connection);
    void dispatch(HttpConnection *connection, ParsedRequest parsed);
    QCoro::Task<> respond(ServerRequest request, QPointer<HttpConnection> connection);
    [[nodiscard]] bool isTrustedProxy(const QHostAddress &address) const;

    Handler m_handler;
    HttpServerOptions m_options;
    QPointer<QTcpServer> m_listener;
    QSocketNotifier *m_acceptNotifier = nullptr;
    QTimer *m_acceptRetry = nullptr;
    std::chrono::milliseconds m_acceptBackoff{0};
    std::optional<QSslConfiguration> m_tls;
    QList<HttpConnection *> m_connections;
    QHash<QString, int> m_perAddress;
    QTimer *m_refusalReport = nullptr;
    int m_refusedSinceReport = 0;
    Figures m_figures;
    int m_inFlight = 0;
    bool m_draining = false;
    mutable bool m_warnedUntrustedForwarding = false;
};
