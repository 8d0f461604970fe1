// The loopback HTTP/1.1 server of the tests: listens on 127.0.0.1 at a free port, over TLS
// when given a configuration, and records every request exactly as it arrived (header lines in
// their order and spelling). It answers each from a handler, or with fixed bytes written as
// given (answers that break HTTP), or not at all (a backend that has stopped responding). One
// request per connection; an answer closes the connection.
#pragma once

#include "httptestresponse.h"
#include "recordedhttprequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;
class QTcpSocket;

class RecordingHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingHttpServer)

public:
    using Handler = std::function<HttpTestResponse(const RecordedHttpRequest &)>;

    // Starts listening at once; a handler-less server answers 200 with an empty body.
    explicit RecordingHttpServer(QObject *parent = nullptr);
    // The same over TLS: a request is read once the handshake has succeeded.
    explicit RecordingHttpServer(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~RecordingHttpServer() override;

    // Each of these replaces what the server did before.
    void setHandler(Handler handler);
    // Every connection is answered with these bytes, HTTP or not, as soon as anything arrives
    // on it (a whole request or not), and closed.
    void setRawAnswer(QByteArray bytes);
    // Requests are recorded and never answered; their connections stay open until the client
    // closes them or the server goes.
    void setSilent();

    [[nodiscard]] bool isListening() const { return m_server->isListening(); }
    [[nodiscard]] quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:<port>" ("https" over TLS) followed by path (empty, or starting with
    // "/").
    [[nodiscard]] QString url(const QString &path = QStringLiteral("/")) const;

    [[nodiscard]] const QList<RecordedHttpRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

Q_SIGNALS:
    void requestRecorded();

private:
    void start();
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void reply(QTcpSocket *socket, const RecordedHttpRequest &request);

    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    std::optional<QByteArray> m_rawAnswer;
    bool m_silent = false;
    QList<RecordedHttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
