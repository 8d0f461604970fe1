/*
 * Parses an HTTP/1.1 answer incrementally: feed appends bytes to a buffer and parse consumes whole
 * lines from it, first the status line and headers, then a body in one of three framings. A
 * partial line stays in the buffer until more arrives. Progress lives in m_stage, m_bodyKind,
 * m_chunkStage and m_remaining, so each call resumes where the last one stopped. Header, trailer
 * and chunk-size lines are capped while still incomplete. fail and finish are the only ways out of
 * Reading; after either, feed, close and interrupt change nothing.
 */
#include "httpresponsereader.h"

#include <limits>

namespace {

// A line of chunk framing is a size in hex with an optional extension: a few bytes.
constexpr qsizetype maxChunkLineBytes = 4096;

int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // A letter beyond the base is refused: 'a' in base 10 gives 10, which is not below 10.
    return value < base ? value : -1;
}

// Digits in `base` and nothing else (no sign, no blank, no "0x"); nullopt when there are none,
// when anything else is there, or when the number does not fit 63 bits.
std::optional<qint64> plainNumber(QByteArrayView text, int base)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        const int digit = digitValue(c, base);
        // Tests before multiplying that value * base + digit stays at or below the qint64 maximum,
        // so a long number is refused rather than wrapped.
        if (digit < 0 || value > (std::numeric_limits<qint64>::max() - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

bool isInterim(int status)
{
    return status >= 100 && status < 200;
}

}  // namespace

HttpResponseReader::HttpResponseReader(TransferLimits limits) : m_limits(limits) {}

HttpResponseReader::State HttpResponseReader::feed(QByteArrayView bytes)
{
    // Empty input neither marks the answer as started nor parses again.
    if (m_state != State::Reading || bytes.isEmpty())
        return m_state;
    m_started = true;
    m_buffer.append(bytes);
    parse();
    return m_state;
}

HttpResponseReader::State HttpResponseReader::close()
{
    if (m_state != State::Reading)
        return m_state;
    // Only a body framed by the close can end well here. m_announced is set only for a
    // Content-Length body, so only then does the error report the announced size.
    if (m_stage == Stage::Body && m_bodyKind == BodyKind::UntilClose)
        finish();
    else if (!m_started)
        fail(TransferError::noAnswer());
    else
        fail(TransferError::truncated(m_response.body.size(), m_announced));
    return m_state;
}

HttpResponseReader::State HttpResponseReader::interrupt()
{
    if (m_state == State::Reading)
        fail(TransferError::truncated(m_response.body.size(), m_announced));
    return m_state;
}

void HttpResponseReader::parse()
{
    // A loop because one feed may hold several head lines; it stops once the state leaves Reading,
    // e.g. when startBody finishes a 204.
    while (m_state == State::Reading) {
        if (m_stage != Stage::Body) {
            if (!takeHeadLine())
                return;
            continue;
        }
        switch (m_bodyKind) {
            case BodyKind::Chunked:
                return readChunked();
            case BodyKind::Sized:
                return readSized();
            case BodyKind::UntilClose:
                // Bytes that arrived with the head may already sit in the buffer; they are the
                // first of the body.
                appendBody(m_buffer);
                m_buffer.clear();
                return;
        }
    }
}

bool HttpResponseReader::takeHeadLine()
{
    const qsizetype end = m_buffer.indexOf('\n');
    const qint64 lineBytes = end < 0 ? m_buffer.size() : end + 1;
    // The cap is tested before a newline is found, so a line that never ends fails as soon as it
    // passes the cap: with a cap of 16384, 16000 bytes counted and 500 buffered, it fails without
    // waiting. The count includes CR and LF.
    if (m_headBytes + lineBytes > m_limits.maxHeaderBytes) {
        fail(TransferError::headersTooLarge(m_limits.maxHeaderBytes));
        return false;
    }
    if (end < 0)
        return false;
    m_headBytes += lineBytes;
    const QByteArray line = *takeLine();
    return m_stage == Stage::StatusLine ? parseStatusLine(line) : parseHeaderLine(line);
}

bool HttpResponseReader::parseStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK": a version, exactly three digits, then a reason phrase or nothing.
    const QByteArrayView view(line);
    // Index 7 is the minor version digit, 8 the space, 9 to 11 the status and 12 a space or the
    // end; "HTTP/1.1 2000 OK" fails because index 12 is a digit.
    const bool shaped = view.size() >= 12 && view.startsWith("HTTP/1.") &&
                        digitValue(view.at(7), 10) >= 0 && view.at(8) == ' ' &&
                        (view.size() == 12 || view.at(12) == ' ');
    const std::optional<qint64> status = shaped ? plainNumber(view.sliced(9, 3), 10) : std::nullopt;
    // plainNumber keeps signs and blanks out of the three digits; a status below 100, such as
    // "099", is refused, while any from 100 to 999 passes.
    if (!status || *status < 100) {
        fail(TransferError::invalidAnswer());
        return false;
    }
    // 101 Switching Protocols answers an upgrade, which we never ask for.
    if (*status == 101) {
        fail(TransferError::invalidAnswer());
        return false;
    }
    m_response.statusCode = int(*status);
    // Drops the headers of an interim answer read before this one.
    m_response.headers.clear();
    m_stage = Stage::Headers;
    return true;
}

bool HttpResponseReader::parseHeaderLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        // Every other 1xx is an interim answer (100 Continue, 103 Early Hints, ones not yet
        // named): the real one follows, its header lines counted against the same cap.
        if (isInterim(m_response.statusCode)) {
            m_stage = Stage::StatusLine;
            return true;
        }
        startBody();
        return m_state == State::Reading;
    }
    // A folded line joins the previous header's value with one space; a fold before any header
    // goes on to the colon test.
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_response.headers.isEmpty()) {
        m_response.headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // No colon at all, or one at the start that leaves the name empty.
    if (colon <= 0) {
        fail(TransferError::invalidAnswer());
        return false;
    }
    m_response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

void HttpResponseReader::startBody()
{
    m_stage = Stage::Body;
    const int status = m_response.statusCode;
    // No body is read after a 204 or 304, whatever its headers announce.
    if (status == 204 || status == 304)
        return finish();

    // Each Content-Length line may hold a list; every value must be the same plain number.
    std::optional<qint64> length;
    bool chunked = false;
    bool coded = false;
    for (const auto &[name, value] : m_response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // "5, 5" gives 5; "5, 6", or two headers of 5 and 6, conflict; an empty value or "+5"
            // is invalid.
            for (const QByteArray &element : value.split(',')) {
                const std::optional<qint64> number = plainNumber(element.trimmed(), 10);
                if (!number)
                    return fail(TransferError::invalidAnswer());
                if (length && *length != *number)
                    return fail(TransferError::conflictingLengths(*length, *number));
                length = number;
            }
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // We send no TE header, so chunked, once, is the only coding an answer may carry.
            for (const QByteArray &element : value.split(',')) {
                const QByteArray coding = element.trimmed();
                // Empty list elements, as in "chunked, ", are skipped.
                if (coding.isEmpty())
                    continue;
                // chunked carries over from header to header, so a second chunked in another
                // Transfer-Encoding line also fails.
                if (chunked || coding.compare("chunked", Qt::CaseInsensitive) != 0)
                    return fail(TransferError::invalidAnswer());
                chunked = true;
            }
            // Set even when the value holds only blanks, which then fails below as a coding
            // without chunked.
            coded = true;
        }
    }
    // A length beside a transfer coding is how a response is smuggled past one reader of two.
    if (coded && (!chunked || length))
        return fail(TransferError::invalidAnswer());
    if (chunked) {
        m_bodyKind = BodyKind::Chunked;
        return;
    }
    if (length) {
        // An announced length above the cap fails before any body byte is read.
        if (*length > m_limits.maxBodyBytes)
            return fail(TransferError::tooLarge(m_limits.maxBodyBytes));
        m_announced = length;
        m_remaining = *length;
        m_bodyKind = BodyKind::Sized;
        if (*length == 0)
            finish();
        return;
    }
    m_bodyKind = BodyKind::UntilClose;
}

void HttpResponseReader::readSized()
{
    // Bytes past the announced length stay in the buffer, and finish drops them.
    const qsizetype count = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
    if (!appendBody(QByteArrayView(m_buffer).first(count)))
        return;
    m_buffer.remove(0, count);
    m_remaining -= count;
    if (m_remaining == 0)
        finish();
}

void HttpResponseReader::readChunked()
{
    while (m_state == State::Reading) {
        switch (m_chunkStage) {
            case ChunkStage::Size: {
                const std::optional<QByteArray> line = takeLine();
                if (!line) {
                    // A size line still without a newline after 4096 buffered bytes fails rather
                    // than buffering on.
                    if (m_buffer.size() > maxChunkLineBytes)
                        fail(TransferError::invalidAnswer());
                    return;
                }
                const qsizetype extension = line->indexOf(';');
                const std::optional<qint64> size =
                    plainNumber((extension < 0 ? *line : line->left(extension)).trimmed(), 16);
                if (!size)
                    return fail(TransferError::invalidAnswer());
                // Subtracting keeps the test from overflowing: with a cap of 1000 and 900 bytes
                // read, a chunk of 0x80 (128) fails because 128 > 100.
                if (*size > m_limits.maxBodyBytes - m_response.body.size())
                    return fail(TransferError::tooLarge(m_limits.maxBodyBytes));
                m_remaining = *size;
                m_chunkStage = *size == 0 ? ChunkStage::Trailer : ChunkStage::Data;
                break;
            }
            case ChunkStage::Data: {
                const qsizetype count = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
                // Only an empty buffer gives 0 here, since a zero size goes to Trailer; wait for
                // more bytes.
                if (count == 0)
                    return;
                if (!appendBody(QByteArrayView(m_buffer).first(count)))
                    return;
                m_buffer.remove(0, count);
                m_remaining -= count;
                if (m_remaining == 0)
                    m_chunkStage = ChunkStage::DataEnd;
                break;
            }
            case ChunkStage::DataEnd: {
                const std::optional<QByteArray> line = takeLine();
                if (!line) {
                    // A lone "\r" may still be followed by "\n"; two bytes with no newline cannot
                    // be the CRLF that ends a chunk.
                    if (m_buffer.size() >= 2)
                        fail(TransferError::invalidAnswer());
                    return;
                }
                if (!line->isEmpty())
                    return fail(TransferError::invalidAnswer());
                m_chunkStage = ChunkStage::Size;
                break;
            }
            case ChunkStage::Trailer: {
                // Trailer lines are read past, counted against the header cap.
                const qsizetype end = m_buffer.indexOf('\n');
                const qint64 lineBytes = end < 0 ? m_buffer.size() : end + 1;
                if (m_headBytes + lineBytes > m_limits.maxHeaderBytes)
                    return fail(TransferError::headersTooLarge(m_limits.maxHeaderBytes));
                if (end < 0)
                    return;
                m_headBytes += lineBytes;
                // The empty line ends the trailer and the answer; every other trailer line is
                // discarded.
                if (takeLine()->isEmpty())
                    finish();
                break;
            }
        }
    }
}

std::optional<QByteArray> HttpResponseReader::takeLine()
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    // A bare LF also ends a line; one CR before it is dropped.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpResponseReader::appendBody(QByteArrayView bytes)
{
    // Tested before appending, so the body never grows past the cap.
    if (m_response.body.size() + bytes.size() > m_limits.maxBodyBytes) {
        fail(TransferError::tooLarge(m_limits.maxBodyBytes));
        return false;
    }
    m_response.body.append(bytes);
    return true;
}

void HttpResponseReader::fail(TransferError error)
{
    m_error = std::move(error);
    // The partial answer is discarded, so takeResponse after a failure gives an empty
    // HttpResponse.
    m_response = HttpResponse();
    m_buffer.clear();
    m_state = State::Failed;
}

void HttpResponseReader::finish()
{
    // Bytes after the end of the answer are dropped here.
    m_buffer.clear();
    m_state = State::Done;
}
