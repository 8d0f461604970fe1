#include "httprequestreader.h"

namespace {

// A chunk-size line (size, extensions) longer than this is no honest client's.
constexpr qsizetype maxChunkLine = 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Visible ASCII, blanks and bytes of UTF-8 or Latin-1 text; no control character.
bool isFieldValue(QByteArrayView value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return false;
    }
    return true;
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
    return text;
}

// The comma-separated members of every field of that name, lower case, without empty ones.
QList<QByteArray> members(const HeaderList &headers, QByteArrayView name)
{
    QList<QByteArray> list;
    for (const auto &[field, value] : headers) {
        if (field != name)
            continue;
        for (const QByteArray &member : value.split(',')) {
            const QByteArray trimmed = trimmedBlanks(member).toByteArray().toLower();
            if (!trimmed.isEmpty())
                list.append(trimmed);
        }
    }
    return list;
}

HttpRefusal refusalFor(int status, qint64 maxBodyBytes)
{
    switch (status) {
        case 413:
            return {413, u"payload_too_large"_qs,
                    u"İstek gövdesi çok büyük (en çok %1 bayt)."_qs.arg(maxBodyBytes)};
        case 414:
            return {414, u"uri_too_long"_qs, u"İstek adresi çok uzun."_qs};
        case 431:
            return {431, u"header_fields_too_large"_qs, u"İstek başlıkları çok büyük."_qs};
        case 501:
            return {501, u"not_implemented"_qs, u"Bu aktarım kodlaması desteklenmiyor."_qs};
        case 505:
            return {505, u"http_version_not_supported"_qs, u"Bu HTTP sürümü desteklenmiyor."_qs};
        default:
            return {400, u"bad_request"_qs, u"İstek HTTP kurallarına uymuyor."_qs};
    }
}

}  // namespace

HttpRequestReader::Progress HttpRequestReader::refuse(int status)
{
    m_state = State::Refused;
    m_refusal = refusalFor(status, m_limits.maxBodyBytes);
    return Progress::Refused;
}

HttpRequestReader::Progress HttpRequestReader::read(QByteArray &input)
{
    for (;;) {
        switch (m_state) {
            case State::Head: {
                const Progress progress = readHead(input);
                if (progress != Progress::Complete)
                    return progress;
                continue;
            }
            case State::Body: {
                const qint64 taken = qMin<qint64>(m_remaining, input.size());
                m_request.body += QByteArrayView(input).first(taken);
                input.remove(0, taken);
                m_remaining -= taken;
                if (m_remaining > 0)
                    return Progress::NeedMore;
                m_state = State::Complete;
                continue;
            }
            case State::ChunkSize:
            case State::ChunkData:
            case State::ChunkEnd:
            case State::Trailer: {
                const Progress progress = readChunked(input);
                if (progress != Progress::Complete)
                    return progress;
                continue;
            }
            case State::Complete:
                return Progress::Complete;
            case State::Refused:
                return Progress::Refused;
        }
    }
}

ParsedRequest HttpRequestReader::take()
{
    ParsedRequest request = std::move(m_request);
    m_request = {};
    m_state = State::Head;
    m_scanned = 0;
    m_headStarted = false;
    m_remaining = 0;
    m_trailerBytes = 0;
    return request;
}

HttpRequestReader::Progress HttpRequestReader::readHead(QByteArray &input)
{
    // Blank lines before a request are to be ignored.
    if (!m_headStarted) {
        qsizetype blank = 0;
        while (input.size() >= blank + 2 && input[blank] == '\r' && input[blank + 1] == '\n')
            blank += 2;
        input.remove(0, blank);
        if (input.isEmpty() || (input.size() == 1 && input[0] == '\r'))
            return Progress::NeedMore;
        m_headStarted = true;
    }
    // Every line feed must end a CR LF pair; search only what has not been searched yet, and
    // never past the bound, so that the outcome does not depend on how much arrived at once.
    const qsizetype from = qMax<qsizetype>(0, m_scanned - 3);
    const qsizetype bound = qMin<qsizetype>(input.size(), m_limits.maxHeadBytes);
    qsizetype end = -1;
    for (qsizetype i = from; i < bound; ++i) {
        if (input[i] != '\n')
            continue;
        if (i == 0 || input[i - 1] != '\r')
            return refuse(400);
        if (i >= 3 && input[i - 2] == '\n' && input[i - 3] == '\r') {
            end = i + 1;
            break;
        }
    }
    if (end < 0) {
        m_scanned = bound;
        if (input.size() > m_limits.maxHeadBytes)
            return refuse(QByteArrayView(input).first(m_limits.maxHeadBytes).contains('\n') ? 431
                                                                                            : 414);
        return Progress::NeedMore;
    }
    const bool parsed = parseHead(QByteArrayView(input).first(end - 4));
    input.remove(0, end);
    if (!parsed || !parseFraming())
        return Progress::Refused;
    return Progress::Complete;
}

bool HttpRequestReader::parseHead(QByteArrayView head)
{
    qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArrayView requestLine = lineEnd < 0 ? head : head.first(lineEnd);
    // method SP request-target SP HTTP-version, nothing more and nothing less.
    const qsizetype first = requestLine.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : requestLine.indexOf(' ', first + 1);
    if (first <= 0 || second < 0 || requestLine.indexOf(' ', second + 1) >= 0) {
        refuse(400);
        return false;
    }
    const QByteArrayView method = requestLine.first(first);
    const QByteArrayView target = requestLine.sliced(first + 1, second - first - 1);
    const QByteArrayView version = requestLine.sliced(second + 1);
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' ||
        version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9') {
        refuse(400);
        return false;
    }
    if (version[5] != '1') {
        refuse(505);
        return false;
    }
    m_request.minorVersion = version[7] == '0' ? 0 : 1;
    if (!isToken(method) || target.isEmpty()) {
        refuse(400);
        return false;
    }
    for (const char c : target) {
        if (c <= ' ' || c == 0x7F) {
            refuse(400);
            return false;
        }
    }
    const bool originForm = target.startsWith('/');
    const bool asterisk = target == "*" && method == "OPTIONS";
    const QByteArray lowerTarget =
        target.first(qMin<qsizetype>(8, target.size())).toByteArray().toLower();
    const bool absoluteForm =
        lowerTarget.startsWith("http://") || lowerTarget.startsWith("https://");
    if (!originForm && !asterisk && !absoluteForm) {
        refuse(400);
        return false;
    }
    m_request.method = method.toByteArray();
    m_request.target = target.toByteArray();

    int fields = 0;
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 2;
        lineEnd = head.indexOf("\r\n", start);
        const QByteArrayView line =
            lineEnd < 0 ? head.sliced(start) : head.sliced(start, lineEnd - start);
        if (line.contains('\r')) {
            refuse(400);
            return false;
        }
        // A line that starts with a blank would continue the previous field (obsolete).
        const qsizetype colon = line.indexOf(':');
        if (line.isEmpty() || line.front() == ' ' || line.front() == '\t' || colon <= 0 ||
            !isToken(line.first(colon))) {
            refuse(400);
            return false;
        }
        const QByteArrayView value = trimmedBlanks(line.sliced(colon + 1));
        if (!isFieldValue(value)) {
            refuse(400);
            return false;
        }
        if (++fields > m_limits.maxFields) {
            refuse(431);
            return false;
        }
        m_request.headers.append({line.first(colon).toByteArray().toLower(), value.toByteArray()});
    }
    return true;
}

bool HttpRequestReader::parseFraming()
{
    const HeaderList &headers = m_request.headers;
    int hosts = 0;
    bool hasLength = false;
    bool hasCoding = false;
    for (const auto &[name, value] : headers) {
        hosts += name == "host";
        hasLength = hasLength || name == "content-length";
        hasCoding = hasCoding || name == "transfer-encoding";
    }
    if (hosts > 1 || (hosts == 0 && m_request.minorVersion == 1)) {
        refuse(400);
        return false;
    }

    const QList<QByteArray> connection = members(headers, "connection");
    m_request.keepAlive = m_request.minorVersion == 1
                              ? !connection.contains("close")
                              : connection.contains("keep-alive") && !connection.contains("close");

    bool chunked = false;
    qint64 length = 0;
    if (hasCoding) {
        // Both framings at once is how requests are smuggled past a proxy: refused.
        const QList<QByteArray> codings = members(headers, "transfer-encoding");
        if (hasLength || m_request.minorVersion == 0 || codings.isEmpty() ||
            codings.last() != "chunked" || codings.count("chunked") > 1) {
            refuse(400);
            return false;
        }
        if (codings.size() > 1) {
            refuse(501);
            return false;
        }
        chunked = true;
    } else if (hasLength) {
        bool first = true;
        for (const auto &[name, value] : headers) {
            if (name != "content-length")
                continue;
            for (const QByteArray &member : value.split(',')) {
                const QByteArrayView digits = trimmedBlanks(member);
                if (digits.isEmpty() || digits.size() > 18 ||
                    !std::all_of(digits.begin(), digits.end(),
                                 [](char c) { return c >= '0' && c <= '9'; })) {
                    refuse(400);
                    return false;
                }
                const qint64 parsed = digits.toLongLong();
                if (!first && parsed != length) {
                    refuse(400);
                    return false;
                }
                length = parsed;
                first = false;
            }
        }
        if (length > m_limits.maxBodyBytes) {
            refuse(413);
            return false;
        }
    }
    const bool hasBody = chunked || length > 0;
    for (const QByteArray &expectation : members(headers, "expect")) {
        if (expectation == "100-continue" && hasBody && m_request.minorVersion == 1)
            m_request.expectsContinue = true;
    }
    if (chunked) {
        m_state = State::ChunkSize;
    } else if (length > 0) {
        m_request.body.reserve(length);
        m_remaining = length;
        m_state = State::Body;
    } else {
        m_state = State::Complete;
    }
    return true;
}

HttpRequestReader::Progress HttpRequestReader::readChunked(QByteArray &input)
{
    for (;;) {
        switch (m_state) {
            case State::ChunkSize: {
                const qsizetype end = input.indexOf("\r\n");
                if (end < 0 ? input.size() > maxChunkLine : end + 2 > maxChunkLine)
                    return refuse(400);
                if (end < 0)
                    return Progress::NeedMore;
                QByteArrayView line = QByteArrayView(input).first(end);
                if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                    line = trimmedBlanks(line.first(extension));
                if (line.isEmpty() || line.size() > 15 ||
                    !isFieldValue(QByteArrayView(input).first(end)))
                    return refuse(400);
                qint64 size = 0;
                for (const char c : line) {
                    const int digit = QByteArrayView("0123456789abcdef")
                                          .indexOf(char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
                    if (digit < 0)
                        return refuse(400);
                    size = size * 16 + digit;
                }
                input.remove(0, end + 2);
                if (size > m_limits.maxBodyBytes - m_request.body.size())
                    return refuse(413);
                m_remaining = size;
                m_state = size == 0 ? State::Trailer : State::ChunkData;
                continue;
            }
            case State::ChunkData: {
                const qint64 taken = qMin<qint64>(m_remaining, input.size());
                m_request.body += QByteArrayView(input).first(taken);
                input.remove(0, taken);
                m_remaining -= taken;
                if (m_remaining > 0)
                    return Progress::NeedMore;
                m_state = State::ChunkEnd;
                continue;
            }
            case State::ChunkEnd:
                if (input.size() < 2)
                    return Progress::NeedMore;
                if (input[0] != '\r' || input[1] != '\n')
                    return refuse(400);
                input.remove(0, 2);
                m_state = State::ChunkSize;
                continue;
            case State::Trailer: {
                // Trailer fields are read and dropped; they count against the head's bound.
                // The bound first, as when the line has not all arrived yet.
                const qsizetype end = input.indexOf("\r\n");
                if (m_trailerBytes + (end < 0 ? input.size() : end + 2) > m_limits.maxHeadBytes)
                    return refuse(431);
                if (end < 0)
                    return Progress::NeedMore;
                const QByteArrayView line = QByteArrayView(input).first(end);
                if (line.contains('\n') || line.contains('\r') || !isFieldValue(line))
                    return refuse(400);
                m_trailerBytes += end + 2;
                input.remove(0, end + 2);
                if (line.isEmpty()) {
                    m_state = State::Complete;
                    return Progress::Complete;
                }
                continue;
            }
            default:
                return Progress::Complete;
        }
    }
}
