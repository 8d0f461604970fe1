// Holds the service's request reading and its routes to their promises for any bytes a client
// may send on one connection, without a socket: the bytes go through HttpRequestReader (small
// bounds, so that every refusal is reachable), whole and in pieces, and every request it
// completes goes to a real zemvista-server's routes (the test fixture: SQLite in a temporary
// folder or, with ZEMVISTA_TEST_DATABASE=postgresql, PostgreSQL) as the listener hands it over.
//
// The reader must read the same requests and refuse with the same answer however the bytes
// arrive; a request it completes is one the rules allow (a token method, a target without
// blanks or controls, lower-case token names, values without controls, one Host in HTTP/1.1, a
// body within the bound and as long as its Content-Length, never a length beside a coding);
// a refusal is one of its statuses with a code and a message. The routes' answer is never a
// server error, its head is whole lines without controls, its Content-Length is its body's
// (HEAD: no body), and under /api/ it is a JSON object, with "code" and "message" when it
// refuses. A client address taken from X-Forwarded-For is an address.
//
// An input is one byte of choices (bit 0: the peer is a trusted proxy, 127.0.0.1, rather than
// a client of its own; bit 1: over TLS; the rest: how the bytes are split) and then the bytes
// of the connection. "@access@", "@refresh@", "@panel@", "@csrf@", "@login@" and "@logincsrf@"
// in them stand for a signed-in user's access and refresh tokens, a panel session's cookie and
// form token, and a sign-in form's cookie and token (43, 43, 43, 64, 43 and 64 characters:
// a seed's Content-Length counts the token, not its stand-in), which the harness makes, and
// makes again when an input has ended them.
#include <blockingwait.h>
#include <crypto.h>
#include <httprequestreader.h>
#include <httpserver.h>
#include <serverfixture.h>
#include <zemvistaserver.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QString fuzzUser = QStringLiteral("fuzzer");
const QString fuzzPassword = QStringLiteral("fuzz-password");
const QHostAddress proxyAddress(QStringLiteral("127.0.0.1"));
const QHostAddress clientAddress(QStringLiteral("203.0.113.9"));
// The harness's own sign-ins come from an address of their own, so that failures an input
// provokes do not lock the harness out.
const QHostAddress harnessAddress(QStringLiteral("198.51.100.7"));
// Requests answered per input: enough for a pipeline, few enough to keep runs quick.
constexpr int maxRequests = 4;

const HttpRequestReader::Limits readerLimits{1024, 16, 2048};

QByteArray current;  // the input being run, for the report

[[noreturn]] void broken(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n--- input\n%s\n--- detail\n%s\n", what,
                 current.constData(), detail.left(4096).constData());
    std::abort();
}

void require(bool condition, const char *what, const QByteArray &detail = {})
{
    if (!condition)
        broken(what, detail);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    });
}

bool hasControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

QList<QByteArray> members(const HeaderList &headers, QByteArrayView name)
{
    QList<QByteArray> list;
    for (const auto &[field, value] : headers) {
        if (field != name)
            continue;
        for (const QByteArray &member : value.split(',')) {
            if (!member.trimmed().isEmpty())
                list.append(member.trimmed().toLower());
        }
    }
    return list;
}

struct Reading
{
    QList<ParsedRequest> requests;
    std::optional<HttpRefusal> refusal;
};

bool same(const ParsedRequest &a, const ParsedRequest &b)
{
    return a.method == b.method && a.target == b.target && a.minorVersion == b.minorVersion &&
           a.headers == b.headers && a.body == b.body && a.keepAlive == b.keepAlive &&
           a.expectsContinue == b.expectsContinue;
}

// Reads the connection's bytes in pieces whose sizes follow `seed` (one piece when it is 0).
Reading read(QByteArrayView bytes, std::uint32_t seed)
{
    HttpRequestReader reader(readerLimits);
    Reading reading;
    QByteArray input;
    for (;;) {
        qsizetype piece = bytes.size();
        if (seed != 0) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            piece = qMin<qsizetype>(bytes.size(), 1 + seed % 97);
        }
        input += bytes.first(piece);
        bytes = bytes.sliced(piece);
        for (;;) {
            const HttpRequestReader::Progress progress = reader.read(input);
            if (progress == HttpRequestReader::Progress::Refused) {
                reading.refusal = reader.refusal();
                return reading;
            }
            if (progress == HttpRequestReader::Progress::NeedMore)
                break;
            reading.requests.append(reader.take());
            if (reading.requests.size() == maxRequests)
                return reading;
        }
        if (bytes.isEmpty())
            return reading;
    }
}

void checkRequest(const ParsedRequest &request)
{
    const QByteArray method = request.method;
    require(isToken(method), "method not a token", method);
    const QByteArray &target = request.target;
    require(!target.isEmpty() && std::none_of(target.begin(), target.end(),
                                              [](char c) { return c <= ' ' || c == 0x7F; }),
            "blank or control in the target", target);
    const QByteArray lower = target.toLower();
    require(target.startsWith('/') || lower.startsWith("http://") || lower.startsWith("https://") ||
                (target == "*" && method == "OPTIONS"),
            "target of no allowed form", target);
    require(request.minorVersion == 0 || request.minorVersion == 1, "version");
    int hosts = 0;
    bool coded = false;
    for (const auto &[name, value] : request.headers) {
        require(isToken(name) && name == name.toLower(), "field name", name);
        require(!hasControl(value), "control in a field value", value);
        require(value.isEmpty() || (value.front() != ' ' && value.front() != '\t' &&
                                    value.back() != ' ' && value.back() != '\t'),
                "blanks around a field value", value);
        hosts += name == "host";
        coded = coded || name == "transfer-encoding";
    }
    require(hosts == 1 || (hosts == 0 && request.minorVersion == 0), "Host fields");
    require(request.body.size() <= readerLimits.maxBodyBytes, "body over the bound");
    for (const QByteArray &length : members(request.headers, "content-length")) {
        require(!coded, "Content-Length beside Transfer-Encoding");
        bool number = false;
        require(length.toLongLong(&number) == request.body.size() && number &&
                    length.front() >= '0' && length.front() <= '9',
                "body not as long as its Content-Length", length);
    }
    if (coded) {
        require(request.minorVersion == 1, "transfer coding in HTTP/1.0");
        require(members(request.headers, "transfer-encoding") == QList<QByteArray>{"chunked"},
                "coding other than chunked");
    }
    const QList<QByteArray> connection = members(request.headers, "connection");
    if (connection.contains("close") ||
        (request.minorVersion == 0 && !connection.contains("keep-alive")))
        require(!request.keepAlive, "kept alive against Connection");
    require(!request.expectsContinue || request.minorVersion == 1, "100-continue to HTTP/1.0");
}

void checkRefusal(const HttpRefusal &refusal)
{
    const QList<int> statuses{400, 413, 414, 431, 501, 505};
    require(statuses.contains(refusal.status), "refusal status");
    require(!refusal.code.isEmpty() && !refusal.message.isEmpty(), "refusal without words");
}

// The answer as the connection writes it: a status line and whole header lines without
// controls, a Content-Length that is the body's, nothing after the head for HEAD.
void checkAnswer(const ServerRequest &request, const ServerResponse &response, bool head)
{
    const QByteArray raw = response.serialise(ServerResponse::Connection::Default, !head);
    require(response.status >= 200 && response.status <= 599, "status", raw);
    require(response.status < 500, "server error", raw);
    const qsizetype end = raw.indexOf("\r\n\r\n");
    require(end > 0, "head not ended", raw);
    const QByteArray headBytes = raw.first(end + 2);
    for (const QByteArray &line : headBytes.split('\n').mid(0, headBytes.count('\n'))) {
        require(line.endsWith('\r') && line.count('\r') == 1 && !hasControl(line.chopped(1)),
                "head line broken", raw);
    }
    require(headBytes.contains("\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                               "\r\n"),
            "Content-Length not the body's", raw);
    require(raw.size() == end + 4 + (head ? 0 : response.body.size()), "bytes after the answer",
            raw);

    if (!request.path.startsWith(u"/api/"))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    require(error.error == QJsonParseError::NoError && document.isObject(),
            "API answer not a JSON object", raw);
    const QJsonObject object = document.object();
    if (response.status >= 400) {
        require(object.value(QLatin1String("code")).isString() &&
                    !object.value(QLatin1String("message")).toString().isEmpty(),
                "API refusal without code and message", raw);
    }
}

class Harness
{
public:
    Harness()
    {
        ServerSettings settings = ServerFixture::testSettings();
        settings.trustedProxies = {proxyAddress.toString()};
        m_fixture =
            std::make_unique<ServerFixture>(ServerFixture::backendFromEnvironment(), settings);
        if (!m_fixture->start()) {
            std::fprintf(stderr, "the server did not start: %s\n",
                         qPrintable(m_fixture->errorString()));
            std::exit(1);
        }
        if (!m_fixture->addUser(fuzzUser, fuzzPassword, QStringLiteral("admin"))) {
            std::fprintf(stderr, "the fuzzing user could not be added\n");
            std::exit(1);
        }
        m_loginToken = Crypto::randomToken().toLatin1();
    }

    void run(QByteArrayView data)
    {
        const bool proxied = data.front() & 1;
        const bool secure = data.front() & 2;
        const std::uint32_t seed = std::uint8_t(data.front()) >> 2;
        QByteArray bytes = data.sliced(1).toByteArray();

        const bool usesApi = bytes.contains("@access@") || bytes.contains("@refresh@");
        const bool usesPanel = bytes.contains("@panel@") || bytes.contains("@csrf@");
        if (usesApi && m_accessToken.isEmpty())
            signIn();
        if (usesPanel && m_panelToken.isEmpty())
            signInToPanel();
        bytes.replace("@access@", m_accessToken)
            .replace("@refresh@", m_refreshToken)
            .replace("@panel@", m_panelToken)
            .replace("@csrf@",
                     Crypto::derived(QString::fromLatin1(m_panelToken), "csrf").toLatin1())
            .replace("@logincsrf@",
                     Crypto::derived(QString::fromLatin1(m_loginToken), "login").toLatin1())
            .replace("@login@", m_loginToken);

        const Reading whole = read(bytes, 0);
        const Reading pieces = read(bytes, seed | 1);
        require(std::equal(whole.requests.cbegin(), whole.requests.cend(), pieces.requests.cbegin(),
                           pieces.requests.cend(), same),
                "requests depend on how the bytes arrive");
        require(whole.refusal.has_value() == pieces.refusal.has_value() &&
                    (!whole.refusal || whole.refusal->status == pieces.refusal->status),
                "refusal depends on how the bytes arrive");
        if (whole.refusal)
            checkRefusal(*whole.refusal);

        for (const ParsedRequest &parsed : whole.requests) {
            checkRequest(parsed);
            const ServerResponse response =
                answer(parsed, proxied ? proxyAddress : clientAddress, secure);
            // Sessions an input may have ended or renewed are made again before next used.
            if (usesApi && (response.status == 401 || parsed.target.contains("/api/auth/")))
                m_accessToken.clear();
            if (usesPanel && (response.status == 303 || response.status == 403))
                m_panelToken.clear();
            // As the connection does: nothing more after an answer that closes it.
            if (!parsed.keepAlive)
                break;
        }
    }

private:
    ServerResponse answer(const ParsedRequest &parsed, const QHostAddress &peer, bool secure)
    {
        HttpServer &http = m_fixture->server().http();
        const ServerRequest request = http.requestOf(parsed, peer, secure);
        const QHostAddress client(request.clientAddress);
        require(!client.isNull(), "client address not an address", request.clientAddress.toUtf8());
        if (peer != proxyAddress)
            require(client == peer, "a client's own X-Forwarded-For believed");
        const ServerResponse response = blockingWait(http.answer(request));
        checkAnswer(request, response, parsed.method == "HEAD");
        return response;
    }

    // One request from the harness's own address, through the reader like any other.
    ServerResponse harnessRequest(const QByteArray &head, const QByteArray &body)
    {
        QByteArray bytes =
            head + "\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body;
        HttpRequestReader reader(readerLimits);
        if (reader.read(bytes) != HttpRequestReader::Progress::Complete)
            broken("the harness's own request was not read", head);
        return blockingWait(m_fixture->server().http().answer(
            m_fixture->server().http().requestOf(reader.take(), harnessAddress, false)));
    }

    void signIn()
    {
        for (int attempt = 0; attempt < 2 && m_accessToken.isEmpty(); ++attempt) {
            // A password or state an input changed is put back before the second try.
            if (attempt > 0)
                restoreUser();
            const QByteArray body =
                QJsonDocument(QJsonObject{{QStringLiteral("username"), fuzzUser},
                                          {QStringLiteral("password"), fuzzPassword},
                                          {QStringLiteral("deviceId"), QStringLiteral("d")},
                                          {QStringLiteral("deviceLabel"), QStringLiteral("l")}})
                    .toJson(QJsonDocument::Compact);
            const ServerResponse answer = harnessRequest(
                "POST /api/auth/login HTTP/1.1\r\nContent-Type: application/json", body);
            const QJsonObject grant = QJsonDocument::fromJson(answer.body).object();
            m_accessToken = grant.value(QLatin1String("accessToken")).toString().toLatin1();
            m_refreshToken = grant.value(QLatin1String("refreshToken")).toString().toLatin1();
        }
    }

    void signInToPanel()
    {
        for (int attempt = 0; attempt < 2 && m_panelToken.isEmpty(); ++attempt) {
            if (attempt > 0)
                restoreUser();
            const QByteArray csrf =
                Crypto::derived(QString::fromLatin1(m_loginToken), "login").toLatin1();
            const ServerResponse answer = harnessRequest(
                "POST /admin/login HTTP/1.1\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nCookie: zv_login=" +
                    m_loginToken,
                "_csrf=" + csrf + "&username=" + fuzzUser.toLatin1() +
                    "&password=" + QUrl::toPercentEncoding(fuzzPassword));
            for (const auto &[name, value] : answer.headers) {
                if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 &&
                    value.startsWith("zv_panel=") && !value.startsWith("zv_panel=;"))
                    m_panelToken = value.mid(9, value.indexOf(';') - 9);
            }
        }
    }

    void restoreUser()
    {
        Q_UNUSED(m_fixture->setActive(fuzzUser, true));
        Q_UNUSED(m_fixture->setPassword(fuzzUser, fuzzPassword));
    }

    std::unique_ptr<ServerFixture> m_fixture;
    QByteArray m_accessToken;
    QByteArray m_refreshToken;
    QByteArray m_panelToken;
    QByteArray m_loginToken;
};

Harness *harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zemvista.*.info=false"));
    new QCoreApplication(*argc, *argv);
    harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    current = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    harness->run(current);
    return 0;
}
