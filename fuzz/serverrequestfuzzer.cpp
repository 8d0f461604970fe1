// Holds the service to its promises for any request a client may send: each input becomes one
// request to a real zemvista-server (the test fixture: in this process, loopback, SQLite or,
// with ZEMVISTA_TEST_DATABASE=postgresql, PostgreSQL), read by the service's own listener,
// header handling, routes, JSON and form readers and store. Whatever the request, the answer
// comes, is never a server error, carries the length of its body, and on /api/ is a JSON
// object with "code" and "message" when it refuses.
//
// An input is a request line without its version ("POST /api/auth/login"), header lines, an
// empty line and the body; the harness adds Host, Content-Length and Connection: close.
// "@access@", "@refresh@", "@panel@", "@csrf@", "@login@" and "@logincsrf@" stand for a
// signed-in user's tokens, the panel session's cookie and form token, and a sign-in form's
// cookie and token, so that inputs reach what lies behind sign-in. The listener trusts
// 127.0.0.1 as a proxy, so X-Forwarded-For and X-Forwarded-Proto are read too.
#include <crypto.h>
#include <serverfixture.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QString fuzzUser = QStringLiteral("fuzzer");
const QString fuzzPassword = QStringLiteral("fuzz-password");
// The harness's own sign-ins come from an address of their own, so that failures an input
// provokes do not lock the harness out.
constexpr const char *harnessAddress = "198.51.100.7";

[[noreturn]] void broken(const char *what, const QByteArray &request, const QByteArray &answer)
{
    std::fprintf(stderr, "invariant broken: %s\n--- request\n%s\n--- answer\n%s\n", what,
                 request.constData(), answer.left(4096).constData());
    std::abort();
}

struct Answer
{
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw;

    [[nodiscard]] QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

class Harness
{
public:
    Harness()
    {
        ServerSettings settings = ServerFixture::testSettings();
        settings.trustedProxies = {QStringLiteral("127.0.0.1")};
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

    void run(QByteArray input)
    {
        const bool usesApi = input.contains("@access@") || input.contains("@refresh@");
        const bool usesPanel = input.contains("@panel@") || input.contains("@csrf@");
        if (usesApi && m_accessToken.isEmpty())
            signIn();
        if (usesPanel && m_panelToken.isEmpty())
            signInToPanel();
        input.replace("@access@", m_accessToken)
            .replace("@refresh@", m_refreshToken)
            .replace("@panel@", m_panelToken)
            .replace("@csrf@",
                     Crypto::derived(QString::fromLatin1(m_panelToken), "csrf").toLatin1())
            .replace("@logincsrf@",
                     Crypto::derived(QString::fromLatin1(m_loginToken), "login").toLatin1())
            .replace("@login@", m_loginToken);

        const QByteArray request = build(input);
        if (request.isEmpty())
            return;
        const Answer answer = exchange(request);
        check(request, answer);
        // Sessions an input may have ended or renewed are made again before they are next used.
        if (usesApi && (answer.status == 401 || request.contains("/api/auth/")))
            m_accessToken.clear();
        if (usesPanel && (answer.status == 303 || answer.status == 403))
            m_panelToken.clear();
    }

private:
    // The request as sent, or nothing when the input has no request line.
    static QByteArray build(const QByteArray &input)
    {
        qsizetype split = input.indexOf("\n\n");
        const QByteArray head = split < 0 ? input : input.left(split);
        const QByteArray body = split < 0 ? QByteArray() : input.mid(split + 2);
        QList<QByteArray> lines = head.split('\n');
        const QByteArray requestLine = lines.takeFirst();
        if (!requestLine.contains(' ') || requestLine.contains('\r'))
            return {};
        QByteArray request = requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const QByteArray &line : lines) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            // The framing is the harness's, so that every input is one whole request.
            if (name == "content-length" || name == "transfer-encoding" || name == "connection" ||
                name == "host" || line.contains('\r'))
                continue;
            request += line + "\r\n";
        }
        return request + "Content-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    [[nodiscard]] Answer exchange(const QByteArray &request) const
    {
        QTcpSocket socket;
        QEventLoop loop;
        QByteArray raw;
        QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
        // Done once the whole answer is in, or the server has closed: an answer the server
        // could not tie to a Connection: close it did not read keeps the connection open.
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
            raw += socket.readAll();
            if (isWhole(raw))
                loop.quit();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(20000);
        socket.connectToHost(QHostAddress::LocalHost, m_fixture->port());
        loop.exec();
        raw += socket.readAll();
        socket.abort();
        if (!deadline.isActive())
            broken("no answer within 20 s", request, raw);
        return parse(raw);
    }

    static bool isWhole(const QByteArray &raw)
    {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const Answer answer = parse(raw);
        bool ok = false;
        const qint64 length = answer.header("Content-Length").toLongLong(&ok);
        return ok && answer.body.size() >= length;
    }

    static Answer parse(const QByteArray &raw)
    {
        Answer answer;
        answer.raw = raw;
        const qsizetype end = raw.indexOf("\r\n\r\n");
        if (end < 0)
            return answer;
        QList<QByteArray> lines = raw.left(end).split('\n');
        const QByteArray statusLine = lines.takeFirst().trimmed();
        answer.status = statusLine.mid(9, 3).toInt();
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        answer.body = raw.mid(end + 4);
        return answer;
    }

    static void check(const QByteArray &request, const Answer &answer)
    {
        // A request Qt's own parser refuses may be closed without an answer.
        if (answer.raw.isEmpty())
            return;
        if (answer.status < 100 || answer.status > 599 || !answer.raw.startsWith("HTTP/1.1 "))
            broken("malformed status line", request, answer.raw);
        if (answer.status >= 500)
            broken("server error", request, answer.raw);
        if (answer.header("Content-Length") != QByteArray::number(answer.body.size()) &&
            !request.startsWith("HEAD "))
            broken("body not as long as its Content-Length", request, answer.raw);
        const QByteArray target = request.mid(request.indexOf(' ') + 1);
        if (!target.startsWith("/api/") || request.startsWith("HEAD "))
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            broken("API answer not a JSON object", request, answer.raw);
        const QJsonObject object = document.object();
        if (answer.status >= 400 && (!object.value(QLatin1String("code")).isString() ||
                                     object.value(QLatin1String("message")).toString().isEmpty()))
            broken("API refusal without code and message", request, answer.raw);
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
            const Answer answer =
                exchange(build("POST /api/auth/login\nContent-Type: application/json\n"
                               "X-Forwarded-For: " +
                               QByteArray(harnessAddress) + "\n\n" + body));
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
            const Answer answer = exchange(
                build("POST /admin/login\nContent-Type: application/x-www-form-urlencoded\n"
                      "X-Forwarded-For: " +
                      QByteArray(harnessAddress) + "\nCookie: zv_login=" + m_loginToken +
                      "\n\n_csrf=" + csrf + "&username=" + fuzzUser.toLatin1() +
                      "&password=" + QUrl::toPercentEncoding(fuzzPassword)));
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
    harness->run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
