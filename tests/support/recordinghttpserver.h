// A loopback HTTP/1.1 server for tests: listens on 127.0.0.1 at a free port, records every
// request exactly as it arrived (header lines in their order and spelling) and answers each
// from a handler. One request per connection; the answer closes the connection.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

struct RecordedRequest
{
    QByteArray method;
    QByteArray target;                                 // as on the request line: path and query
    QList<std::pair<QByteArray, QByteArray>> headers;  // in the order received
    QByteArray body;

    // The first header of that name, compared without letter case.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    // Names of all headers, in order, as the client spelled them.
    [[nodiscard]] QList<QByteArray> headerNames() const;
};

struct RecordedResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class RecordingHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingHttpServer)

public:
    using Handler = std::function<RecordedResponse(const RecordedRequest &)>;

    // Starts listening at once; a handler-less server answers 200 with an empty body.
    explicit RecordingHttpServer(QObject *parent = nullptr);
    ~RecordingHttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by path (which should start with "/").
    [[nodiscard]] QString url(const QString &path = QStringLiteral("/")) const;

    [[nodiscard]] const QList<RecordedRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

Q_SIGNALS:
    void requestRecorded();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
