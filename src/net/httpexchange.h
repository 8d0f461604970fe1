// One HTTP/1.1 request and its answer over a connection of its own, closed afterwards. The
// answer is read by hand (HttpResponseReader) rather than through QNetworkAccessManager,
// because only the bytes themselves show a header block growing past its cap or a chunked body
// that ends before its last chunk; Qt 6.4's client reads endless header lines for ever and,
// depending on timing, takes a chunked body cut short for a whole one.
#pragma once

#include "httprequest.h"
#include "httpresponsereader.h"
#include "transferlimits.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <exception>

class HttpExchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpExchange)

public:
    // An https server's certificate must lead to one of `trustedRoots`; when there are none,
    // to one of the system's.
    HttpExchange(HttpRequest request, TransferLimits limits,
                 QList<QSslCertificate> trustedRoots = {}, QObject *parent = nullptr);

    // Connects and sends; `finished` follows, once.
    void start();

    [[nodiscard]] bool isFinished() const { return m_finished; }
    // After `finished`: the answer, or the TransferError that ended the exchange.
    [[nodiscard]] HttpResponse takeResponse() { return std::move(m_response); }
    [[nodiscard]] std::exception_ptr failure() const { return m_failure; }

Q_SIGNALS:
    void finished();

private:
    void sendRequest();
    void readAvailable();
    void noteProgress(qint64 bytes);
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    // Ends the exchange once the reader has: with its answer or its error.
    void settle(HttpResponseReader::State state);
    void fail(std::exception_ptr failure);
    void finish();

    const HttpRequest m_request;
    const TransferLimits m_limits;
    QSslSocket m_socket;
    QTimer m_stall;
    HttpResponseReader m_reader;
    QList<QSslError> m_sslErrors;
    bool m_sent = false;
    bool m_finished = false;
    qint64 m_sinceProgress = 0;
    HttpResponse m_response;
    std::exception_ptr m_failure;
};
