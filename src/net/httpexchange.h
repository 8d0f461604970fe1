// One HTTP/1.1 request and its answer over a connection of its own, closed afterwards. The
// answer is read by hand rather than through QNetworkAccessManager, because only the bytes
// themselves show a header block growing past its cap or a chunked body that ends before its
// last chunk; Qt 6.4's client reads endless header lines for ever and, depending on timing,
// takes a chunked body cut short for a whole one.
#pragma once

#include "httprequest.h"
#include "transferlimits.h"

#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <exception>
#include <optional>

class HttpExchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpExchange)

public:
    HttpExchange(HttpRequest request, TransferLimits limits, QObject *parent = nullptr);

    // Connects and sends; `finished` follows, once.
    void start();

    [[nodiscard]] bool isFinished() const { return m_stage == Stage::Finished; }
    // After `finished`: the answer, or the TransferError that ended the exchange.
    [[nodiscard]] HttpResponse takeResponse() { return std::move(m_response); }
    [[nodiscard]] std::exception_ptr failure() const { return m_failure; }

Q_SIGNALS:
    void finished();

private:
    enum class Stage { Connecting, StatusLine, Headers, Body, Finished };
    enum class BodyKind { Sized, Chunked, UntilClose };
    enum class ChunkStage { Size, Data, DataEnd, Trailer };

    void sendRequest();
    void readAvailable();
    void noteProgress(qint64 bytes);
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    // Parses what the buffer holds; false once the exchange has finished.
    bool parse();
    bool parseHeadLine(QByteArray line);
    void startBody();
    bool parseChunked();
    [[nodiscard]] std::optional<QByteArray> takeLine();
    void appendBody(QByteArrayView bytes);
    void fail(std::exception_ptr failure);
    void finish();

    const HttpRequest m_request;
    const TransferLimits m_limits;
    QSslSocket m_socket;
    QTimer m_stall;
    Stage m_stage = Stage::Connecting;
    QByteArray m_buffer;
    qint64 m_headBytes = 0;
    qint64 m_sinceProgress = 0;
    BodyKind m_bodyKind = BodyKind::UntilClose;
    std::optional<qint64> m_announced;
    qint64 m_remaining = 0;
    ChunkStage m_chunkStage = ChunkStage::Size;
    HttpResponse m_response;
    std::exception_ptr m_failure;
};
