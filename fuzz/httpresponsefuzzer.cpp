// Holds the HTTP answer reader and the redirect step to their promises for any bytes a server
// may send: the outcome is the same however the bytes are split between reads; a finished
// answer has a final status and a body within the cap, exactly as long as its Content-Length
// when it has one; a failure is a TransferError and nothing else. When the answer is a
// redirect, the next hop goes to http or https only, never from https to http, carries Cookie
// and Referer only to the hosts they were meant for, and is sent as one request line and
// whole header lines, whatever its Location held.
#include <httpredirect.h>
#include <httprequest.h>
#include <httpresponsereader.h>
#include <transfererror.h>

#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

TransferLimits fuzzLimits()
{
    TransferLimits limits;
    limits.maxBodyBytes = 4096;
    limits.maxHeaderBytes = 2048;
    limits.maxRedirects = 3;
    return limits;
}

struct Outcome
{
    HttpResponseReader::State state;
    HttpResponse response;
    QString error;
};

// Feeds the answer in pieces whose sizes follow `seed` (one piece when it is 0), then closes.
Outcome read(QByteArrayView answer, std::uint32_t seed)
{
    HttpResponseReader reader(fuzzLimits());
    while (!answer.isEmpty() && reader.state() == HttpResponseReader::State::Reading) {
        qsizetype piece = answer.size();
        if (seed != 0) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            piece = qMin<qsizetype>(answer.size(), 1 + seed % 64);
        }
        reader.feed(answer.first(piece));
        answer = answer.sliced(piece);
    }
    const HttpResponseReader::State state = reader.close();
    Outcome outcome{state, {}, {}};
    if (state == HttpResponseReader::State::Done)
        outcome.response = reader.takeResponse();
    else
        outcome.error = reader.error()->message();
    return outcome;
}

bool isPlainNumber(const QByteArray &text)
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

void checkAnswer(const HttpResponse &response)
{
    require(response.statusCode >= 200 && response.statusCode <= 999, "final status");
    require(response.body.size() <= fuzzLimits().maxBodyBytes, "body over the cap");
    if (response.statusCode == 204 || response.statusCode == 304) {
        require(response.body.isEmpty(), "body on a bodiless status");
        return;
    }
    bool coded = false;
    for (const auto &[name, value] : response.headers)
        coded = coded || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        require(!coded, "length beside a transfer coding");
        for (const QByteArray &element : value.split(',')) {
            const QByteArray number = element.trimmed();
            require(isPlainNumber(number), "Content-Length not a plain number");
            require(number.toLongLong() == response.body.size(), "body not as long as announced");
        }
    }
}

bool sameHost(const QUrl &url, const QByteArray &host)
{
    return url.host().compare(QString::fromLatin1(host), Qt::CaseInsensitive) == 0;
}

void checkRedirect(const HttpResponse &response, bool secure, bool post)
{
    HttpRequest first;
    first.method = post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    first.url = QUrl(secure ? QStringLiteral("https://api.registry.test/dl?a=1")
                            : QStringLiteral("http://api.registry.test/dl?a=1"));
    first.headers = {{"Referer", "https://web.registry.test/"}, {"Cookie", "s=1"}};
    if (post)
        first.body = QByteArrayLiteral("a=1");

    std::optional<HttpRequest> next;
    try {
        next = nextHop(first, first, response, 0, fuzzLimits());
    } catch (const TransferError &) {
        return;
    }
    if (!next)
        return;
    const QString scheme = next->url.scheme();
    require(scheme == u"http" || scheme == u"https", "scheme other than http(s)");
    require(!secure || scheme == u"https", "https to http");
    require(!next->url.host().isEmpty(), "next hop without a host");
    for (const auto &[name, value] : next->headers) {
        if (name == "Cookie" || name == "Referer") {
            require(sameHost(next->url, "api.registry.test") ||
                        sameHost(next->url, "web.registry.test"),
                    "Cookie or Referer to another host");
        }
    }
    // One request line and whole header lines: nothing of the Location breaks a line.
    const QByteArray head = requestHead(*next);
    require(head.endsWith("\r\n\r\n"), "head not ended");
    // Each line ends in CR LF; the last LF leaves an empty piece behind.
    QList<QByteArray> lines = head.first(head.size() - 2).split('\n');
    lines.removeLast();
    for (const QByteArray &line : lines) {
        require(line.endsWith('\r') && line.count('\r') == 1, "bare CR or LF in the head");
        for (const char c : line.first(line.size() - 1))
            require(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f),
                    "control character in the head");
    }
    const QList<QByteArray> requestLine = lines.constFirst().chopped(1).split(' ');
    require(requestLine.size() == 3 && requestLine.at(1).startsWith('/') &&
                requestLine.at(2) == "HTTP/1.1",
            "request line");
    require(lines.value(1).startsWith("Host: ") && lines.value(1).size() > 7, "Host line");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zemvista.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte chooses the first request (https or not, POST or GET) and how the bytes
    // are split; the rest is the answer.
    if (size == 0)
        return 0;
    const bool secure = data[0] & 1;
    const bool post = data[0] & 2;
    const std::uint32_t seed = data[0] >> 2;
    const QByteArrayView answer(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const Outcome whole = read(answer, 0);
    const Outcome pieces = read(answer, seed | 1);
    require(whole.state == pieces.state, "outcome depends on how the bytes arrive");
    require(whole.error == pieces.error, "error depends on how the bytes arrive");
    if (whole.state != HttpResponseReader::State::Done)
        return 0;
    require(whole.response.statusCode == pieces.response.statusCode &&
                whole.response.headers == pieces.response.headers &&
                whole.response.body == pieces.response.body,
            "answer depends on how the bytes arrive");
    checkAnswer(whole.response);
    checkRedirect(whole.response, secure, post);
    return 0;
}
