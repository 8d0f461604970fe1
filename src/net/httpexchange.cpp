/*
 * Carries one HTTP exchange over a QSslSocket: start() connects, the connected or encrypted signal
 * sends the request, arriving bytes go to the response reader, and the first of completion,
 * failure or stall ends it through finish(), which emits finished(). m_finished stops later
 * signals from acting; a single-shot timer restarts on each step of progress.
 */
#include "httpexchange.h"

#include "transfererror.h"

#include <QSslConfiguration>

HttpExchange::HttpExchange(HttpRequest request, TransferLimits limits,
                           QList<QSslCertificate> trustedRoots, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_limits(limits), m_reader(limits)
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(m_limits.stallTimeout);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(std::make_exception_ptr(TransferError::timedOut(m_limits.stallTimeout)));
    });
    const bool secure = m_request.url.scheme() == u"https";
    // Without given roots the socket keeps its default certificate authorities.
    if (secure && !trustedRoots.isEmpty()) {
        QSslConfiguration configuration = m_socket.sslConfiguration();
        configuration.setCaCertificates(trustedRoots);
        m_socket.setSslConfiguration(configuration);
    }
    // For https the request waits for the handshake, not the bare connection.
    connect(&m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            &HttpExchange::sendRequest);
    connect(&m_socket, &QSslSocket::readyRead, this, &HttpExchange::readAvailable);
    // A request body on its way counts as progress as much as an answer does.
    connect(&m_socket, &QSslSocket::bytesWritten, this, &HttpExchange::noteProgress);
    connect(&m_socket, &QSslSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(&m_socket, &QSslSocket::errorOccurred, this, &HttpExchange::onSocketError);
    // SSL errors are only kept here; the handshake failure that follows reports them.
    connect(&m_socket, &QSslSocket::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors = errors; });
}

void HttpExchange::start()
{
    const QString scheme = m_request.url.scheme();
    if (scheme != u"http" && scheme != u"https") {
        fail(std::make_exception_ptr(TransferError(QStringLiteral("Desteklenmeyen adres türü: ") +
                                                   m_request.url.toDisplayString())));
        return;
    }
    // The timer covers connecting and the handshake too.
    m_stall.start();
    const QString host = m_request.url.host(QUrl::FullyEncoded);
    if (scheme == u"https")
        m_socket.connectToHostEncrypted(host, quint16(m_request.url.port(443)));
    else
        m_socket.connectToHost(host, quint16(m_request.url.port(80)));
}

void HttpExchange::sendRequest()
{
    m_socket.write(requestHead(m_request));
    if (m_request.body)
        m_socket.write(*m_request.body);
    m_sent = true;
    m_stall.start();
}

void HttpExchange::readAvailable()
{
    if (m_finished)
        return;
    const QByteArray bytes = m_socket.readAll();
    noteProgress(bytes.size());
    const bool headWasRead = m_reader.headRead();
    // headRead is sampled before feeding so that the moment the head completes can be seen.
    const HttpResponseReader::State state = m_reader.feed(bytes);
    // The body's clock starts when the head is complete.
    if (!headWasRead && m_reader.headRead())
        m_stall.start();
    settle(state);
}

void HttpExchange::noteProgress(qint64 bytes)
{
    // A trickle of a few bytes now and then is no progress: only whole steps restart the clock.
    m_sinceProgress += bytes;
    // With progressBytes at 4096, four reads of 1024 bytes restart the clock once, on the fourth.
    if (m_sinceProgress >= m_limits.progressBytes) {
        m_sinceProgress = 0;
        m_stall.start();
    }
}

void HttpExchange::settle(HttpResponseReader::State state)
{
    if (state == HttpResponseReader::State::Done) {
        m_response = m_reader.takeResponse();
        finish();
    } else if (state == HttpResponseReader::State::Failed) {
        fail(std::make_exception_ptr(*m_reader.error()));
    }
}

void HttpExchange::onDisconnected()
{
    // Bytes still buffered at the close are read first; they may complete the response.
    readAvailable();
    if (m_finished)
        return;
    // A close before the request was written means the server never answered it.
    if (!m_sent)
        return fail(std::make_exception_ptr(TransferError::noAnswer()));
    settle(m_reader.close());
}

void HttpExchange::onSocketError(QAbstractSocket::SocketError error)
{
    // A closed connection is judged by what had arrived, once it has all been read.
    if (error == QAbstractSocket::RemoteHostClosedError || m_finished)
        return;
    if (error == QAbstractSocket::SslHandshakeFailedError) {
        return fail(std::make_exception_ptr(
            TransferError::insecureConnection(m_sslErrors, m_request.url.host())));
    }
    // Before any response byte the socket's own message is reported; after that, the reader judges
    // the cut.
    if (!m_reader.hasStarted())
        return fail(std::make_exception_ptr(TransferError(m_socket.errorString())));
    settle(m_reader.interrupt());
}

void HttpExchange::fail(std::exception_ptr failure)
{
    if (m_finished)
        return;
    m_failure = std::move(failure);
    // A partial response is dropped so that a failure never carries one.
    m_response = HttpResponse();
    finish();
}

void HttpExchange::finish()
{
    m_stall.stop();
    m_finished = true;
    // Signals are cut before abort(), so the abort's own disconnected or error signals do not call
    // back in.
    m_socket.disconnect(this);
    m_socket.abort();
    // The request's address is set even on failure, on the empty response.
    m_response.url = m_request.url;
    Q_EMIT finished();
}
