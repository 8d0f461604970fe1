// The HTTP side of the service: Qt's HTTP server parses requests; this class copies each one
// out, hands it to an asynchronous handler and writes the answer when the handler is done, so
// that a request waiting for the database or a password hash holds nothing up.
//
// Beyond what Qt 6.4's server does by itself it guards each connection: a request whose body
// outgrows the limit is answered 413 before it is read into memory, idle keep-alive
// connections are closed after a minute, TLS is offered with a certificate, and drain() stops
// accepting, lets the requests in flight finish and then closes every connection.
#pragma once

#include "servermessage.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class HttpListener;

struct HttpServerOptions
{
    qint64 maxBodyBytes = 64 * 1024;
    // Peers whose X-Forwarded-For and X-Forwarded-Proto are believed: addresses or subnets.
    QList<std::pair<QHostAddress, int>> trustedProxies;
    std::chrono::milliseconds idleTimeout{60000};
};

class HttpServer final : public QAbstractHttpServer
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

    // Stops accepting, waits up to `grace` for the requests in flight, closes the connections.
    [[nodiscard]] QCoro::Task<> drain(std::chrono::milliseconds grace);

    // "a.b.c.d", "a.b.c.d/n", "::1", … as a subnet; nullopt when malformed.
    [[nodiscard]] static std::optional<std::pair<QHostAddress, int>> parseSubnet(
        const QString &text);

Q_SIGNALS:
    void idle();  // the last request in flight has been answered

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    friend class HttpListener;
    void watch(QTcpSocket *socket, bool secure);
    void refuseOversized(QTcpSocket *socket);
    void send(QTcpSocket *socket, const ServerResponse &response, bool close);
    QCoro::Task<> respond(ServerRequest request, QPointer<QTcpSocket> socket, bool close);
    [[nodiscard]] bool isTrustedProxy(const QHostAddress &address) const;
    [[nodiscard]] ServerRequest copyOf(const QHttpServerRequest &request, QTcpSocket *socket) const;

    Handler m_handler;
    HttpServerOptions m_options;
    QPointer<HttpListener> m_listener;
    int m_inFlight = 0;
    bool m_draining = false;
    mutable bool m_warnedUntrustedForwarding = false;
};
