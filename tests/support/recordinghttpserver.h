// A loopback HTTP/1.1 server for tests: listens on 127.0.0.1 at a free port, records every
// request exactly as it arrived (header lines in their order and spelling) and answers each
// from a handler. One request per connection; the answer closes the connection.
#pragma once

#include "httptestresponse.h"
#include "recordedhttprequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

class RecordingHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingHttpServer)

public:
    using Handler = std::function<HttpTestResponse(const RecordedHttpRequest &)>;

    // Starts listening at once; a handler-less server answers 200 with an empty body.
    explicit RecordingHttpServer(QObject *parent = nullptr);
    ~RecordingHttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by path (which should start with "/").
    [[nodiscard]] QString url(const QString &path = QStringLiteral("/")) const;

    [[nodiscard]] const QList<RecordedHttpRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

Q_SIGNALS:
    void requestRecorded();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedHttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
