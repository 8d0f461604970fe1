#include "httpexchange.h"

#include "transfererror.h"

namespace {

// A line of chunk framing is a size in hex with an optional extension: a few bytes.
constexpr qsizetype maxChunkLineBytes = 4096;

TransferError invalidAnswer()
{
    return TransferError(QStringLiteral("Sunucudan geçersiz bir HTTP yanıtı geldi."));
}

}  // namespace

HttpExchange::HttpExchange(HttpRequest request, TransferLimits limits, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_limits(limits)
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(m_limits.stallTimeout);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(std::make_exception_ptr(TransferError::timedOut(m_limits.stallTimeout)));
    });
    const bool secure = m_request.url.scheme() == u"https";
    connect(&m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            &HttpExchange::sendRequest);
    connect(&m_socket, &QSslSocket::readyRead, this, &HttpExchange::readAvailable);
    // A request body on its way counts as progress as much as an answer does.
    connect(&m_socket, &QSslSocket::bytesWritten, this, &HttpExchange::noteProgress);
    connect(&m_socket, &QSslSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(&m_socket, &QSslSocket::errorOccurred, this, &HttpExchange::onSocketError);
}

void HttpExchange::start()
{
    const QString scheme = m_request.url.scheme();
    if (scheme != u"http" && scheme != u"https") {
        fail(std::make_exception_ptr(TransferError(QStringLiteral("Desteklenmeyen adres türü: ") +
                                                   m_request.url.toDisplayString())));
        return;
    }
    m_stall.start();
    const QString host = m_request.url.host(QUrl::FullyEncoded);
    if (scheme == u"https")
        m_socket.connectToHostEncrypted(host, quint16(m_request.url.port(443)));
    else
        m_socket.connectToHost(host, quint16(m_request.url.port(80)));
}

void HttpExchange::sendRequest()
{
    QByteArray target =
        m_request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " +
                      m_request.url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toUtf8() +
                      "\r\n";
    for (const auto &[name, value] : m_request.headers) head += name + ": " + value + "\r\n";
    if (m_request.method == "POST")
        head +=
            "Content-Length: " + QByteArray::number(m_request.body.value_or(QByteArray()).size()) +
            "\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket.write(head);
    if (m_request.body)
        m_socket.write(*m_request.body);
    m_stage = Stage::StatusLine;
    m_stall.start();
}

void HttpExchange::readAvailable()
{
    if (m_stage == Stage::Finished)
        return;
    const QByteArray bytes = m_socket.readAll();
    noteProgress(bytes.size());
    m_buffer += bytes;
    parse();
}

void HttpExchange::noteProgress(qint64 bytes)
{
    // A trickle of a few bytes now and then is no progress: only whole steps restart the clock.
    m_sinceProgress += bytes;
    if (m_sinceProgress >= m_limits.progressBytes) {
        m_sinceProgress = 0;
        m_stall.start();
    }
}

bool HttpExchange::parse()
{
    for (;;) {
        switch (m_stage) {
            case Stage::Connecting:
            case Stage::Finished:
                return false;
            case Stage::StatusLine:
            case Stage::Headers: {
                const qsizetype end = m_buffer.indexOf('\n');
                if (end < 0) {
                    if (m_headBytes + m_buffer.size() > m_limits.maxHeaderBytes) {
                        fail(std::make_exception_ptr(
                            TransferError::headersTooLarge(m_limits.maxHeaderBytes)));
                        return false;
                    }
                    return true;
                }
                m_headBytes += end + 1;
                if (m_headBytes > m_limits.maxHeaderBytes) {
                    fail(std::make_exception_ptr(
                        TransferError::headersTooLarge(m_limits.maxHeaderBytes)));
                    return false;
                }
                if (!parseHeadLine(*takeLine()))
                    return false;
                break;
            }
            case Stage::Body:
                if (m_bodyKind == BodyKind::Chunked)
                    return parseChunked();
                if (m_bodyKind == BodyKind::UntilClose) {
                    appendBody(m_buffer);
                    m_buffer.clear();
                    return m_stage != Stage::Finished;
                }
                {
                    const qsizetype count = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
                    appendBody(QByteArrayView(m_buffer).first(count));
                    m_buffer.remove(0, count);
                    m_remaining -= count;
                    if (m_stage != Stage::Finished && m_remaining == 0)
                        finish();
                }
                return m_stage != Stage::Finished;
        }
    }
}

bool HttpExchange::parseHeadLine(QByteArray line)
{
    if (m_stage == Stage::StatusLine) {
        const QList<QByteArray> parts = line.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(std::make_exception_ptr(invalidAnswer()));
            return false;
        }
        m_response.statusCode = status;
        m_response.headers.clear();
        m_stage = Stage::Headers;
        return true;
    }
    if (line.isEmpty()) {
        // An interim answer (100 Continue, 102 Processing, 103 Early Hints) is followed by
        // the real one.
        const int status = m_response.statusCode;
        if (status == 100 || status == 102 || status == 103) {
            m_stage = Stage::StatusLine;
            return true;
        }
        startBody();
        return m_stage != Stage::Finished;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_response.headers.isEmpty()) {
        m_response.headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        fail(std::make_exception_ptr(invalidAnswer()));
        return false;
    }
    m_response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

void HttpExchange::startBody()
{
    m_stall.start();
    m_stage = Stage::Body;
    const int status = m_response.statusCode;
    if (status == 204 || status == 304)
        return finish();
    if (const auto coding = m_response.header("Transfer-Encoding");
        coding && coding->toLower().contains("chunked")) {
        m_bodyKind = BodyKind::Chunked;
        return;
    }
    if (const auto length = m_response.header("Content-Length")) {
        bool ok = false;
        const qint64 announced = length->toLongLong(&ok);
        if (!ok || announced < 0)
            return fail(std::make_exception_ptr(invalidAnswer()));
        if (announced > m_limits.maxBodyBytes)
            return fail(std::make_exception_ptr(TransferError::tooLarge(m_limits.maxBodyBytes)));
        m_announced = announced;
        m_remaining = announced;
        m_bodyKind = BodyKind::Sized;
        if (announced == 0)
            finish();
        return;
    }
    m_bodyKind = BodyKind::UntilClose;
}

bool HttpExchange::parseChunked()
{
    for (;;) {
        switch (m_chunkStage) {
            case ChunkStage::Size: {
                const std::optional<QByteArray> line = takeLine();
                if (!line) {
                    if (m_buffer.size() <= maxChunkLineBytes)
                        return true;
                    fail(std::make_exception_ptr(invalidAnswer()));
                    return false;
                }
                const qsizetype extension = line->indexOf(';');
                bool ok = false;
                const qint64 size =
                    (extension < 0 ? *line : line->left(extension)).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    fail(std::make_exception_ptr(invalidAnswer()));
                    return false;
                }
                if (size > m_limits.maxBodyBytes - m_response.body.size()) {
                    fail(std::make_exception_ptr(TransferError::tooLarge(m_limits.maxBodyBytes)));
                    return false;
                }
                m_remaining = size;
                m_chunkStage = size == 0 ? ChunkStage::Trailer : ChunkStage::Data;
                break;
            }
            case ChunkStage::Data: {
                const qsizetype count = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
                if (count == 0)
                    return true;
                appendBody(QByteArrayView(m_buffer).first(count));
                m_buffer.remove(0, count);
                m_remaining -= count;
                if (m_remaining == 0)
                    m_chunkStage = ChunkStage::DataEnd;
                break;
            }
            case ChunkStage::DataEnd: {
                const std::optional<QByteArray> line = takeLine();
                if (!line) {
                    if (m_buffer.size() < 2)
                        return true;
                    fail(std::make_exception_ptr(invalidAnswer()));
                    return false;
                }
                if (!line->isEmpty()) {
                    fail(std::make_exception_ptr(invalidAnswer()));
                    return false;
                }
                m_chunkStage = ChunkStage::Size;
                break;
            }
            case ChunkStage::Trailer: {
                const qsizetype end = m_buffer.indexOf('\n');
                if (end < 0 && m_headBytes + m_buffer.size() <= m_limits.maxHeaderBytes)
                    return true;
                m_headBytes += end < 0 ? m_buffer.size() : end + 1;
                if (m_headBytes > m_limits.maxHeaderBytes) {
                    fail(std::make_exception_ptr(
                        TransferError::headersTooLarge(m_limits.maxHeaderBytes)));
                    return false;
                }
                if (takeLine()->isEmpty()) {
                    finish();
                    return false;
                }
                break;
            }
        }
    }
}

std::optional<QByteArray> HttpExchange::takeLine()
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void HttpExchange::appendBody(QByteArrayView bytes)
{
    if (m_response.body.size() + bytes.size() > m_limits.maxBodyBytes)
        return fail(std::make_exception_ptr(TransferError::tooLarge(m_limits.maxBodyBytes)));
    m_response.body.append(bytes);
}

void HttpExchange::onDisconnected()
{
    readAvailable();
    if (m_stage == Stage::Finished)
        return;
    if (m_stage == Stage::Body && m_bodyKind == BodyKind::UntilClose)
        return finish();
    if (m_stage == Stage::Connecting ||
        (m_stage == Stage::StatusLine && m_headBytes == 0 && m_buffer.isEmpty())) {
        return fail(std::make_exception_ptr(
            TransferError(QStringLiteral("Sunucu yanıt vermeden bağlantıyı kapattı."))));
    }
    fail(std::make_exception_ptr(TransferError::truncated(m_response.body.size(), m_announced)));
}

void HttpExchange::onSocketError(QAbstractSocket::SocketError error)
{
    // A closed connection is judged by what had arrived, once it has all been read.
    if (error == QAbstractSocket::RemoteHostClosedError || m_stage == Stage::Finished)
        return;
    if (m_stage == Stage::Connecting || (m_stage == Stage::StatusLine && m_headBytes == 0))
        return fail(std::make_exception_ptr(TransferError(m_socket.errorString())));
    fail(std::make_exception_ptr(TransferError::truncated(m_response.body.size(), m_announced)));
}

void HttpExchange::fail(std::exception_ptr failure)
{
    if (m_stage == Stage::Finished)
        return;
    m_failure = std::move(failure);
    m_response.body.clear();
    finish();
}

void HttpExchange::finish()
{
    m_stall.stop();
    m_stage = Stage::Finished;
    m_socket.disconnect(this);
    m_socket.abort();
    m_response.url = m_request.url;
    Q_EMIT finished();
}
