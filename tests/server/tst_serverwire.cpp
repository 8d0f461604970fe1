// The listener as slow, hostile and strict HTTP peers meet it, over raw sockets: deadlines for
// partial requests (plain and TLS), caps on connections per address and in all, accept failures
// at the descriptor limit, the header block's bound, pipelining, HEAD, HTTP/1.0 and framing.
// The limits are small so that each case takes a second or two.
#include "serverfixture.h"
#include "zemvistaserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Holds one parsed response. The head runs up to and including the last header's CRLF, and the
// body holds exactly Content-Length bytes.
struct Answer
{
    int status = 0;
    QByteArray head;  // status line and headers
    QByteArray body;

    // Returns the value of the first header whose name matches regardless of case, or an empty
    // array when none matches. Splitting on LF leaves each line's CR in place, and trimmed()
    // removes it. Requiring the colon past position 0 skips lines with no colon, such as the
    // status line, and lines with an empty name.
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// One raw connection to the server, optionally from another loopback address. Everything waits
// with the event loop running: the server lives on the test's thread.
class RawClient
{
public:
    // Binding to from before connecting makes the server see that loopback address as the peer,
    // which is how the cap tests pose as different clients. The local port is left to the system.
    explicit RawClient(quint16 port, const QString &from = u"127.0.0.1"_qs)
        : RawClient(std::make_unique<QTcpSocket>())
    {
        m_socket->bind(QHostAddress(from), 0);
        m_socket->connectToHost(QHostAddress::LocalHost, port);
    }

    // Over a socket of the caller's, connected or about to be.
    explicit RawClient(std::unique_ptr<QTcpSocket> socket) : m_socket(std::move(socket))
    {
        // The handler captures this, so a RawClient must stay where it was built; the caps test
        // holds its clients through unique_ptr, which keeps them in place. Using the socket as the
        // connection's context ends the connection when the socket goes.
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(),
                         [this] { m_received += m_socket->readAll(); });
        // A socket handed over already open may hold bytes that arrived before the handler
        // existed, and they are taken in here.
        if (m_socket->isOpen())
            m_received += m_socket->readAll();
    }

    // Spins the event loop for up to 5 s, so the server on this thread can accept meanwhile; false
    // means the connection never came up.
    [[nodiscard]] bool connect()
    {
        return QTest::qWaitFor(
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    void send(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        // Flushing hands the bytes to the system at once rather than on a later event-loop pass,
        // so each trickled byte leaves as its own write.
        m_socket->flush();
    }

    // The next answer; with headOnly, one that carries no body whatever its Content-Length.
    std::optional<Answer> answer(bool headOnly = false, int timeoutMs = 5000)
    {
        // Stops waiting once a whole answer is parsed or the socket is no longer connected, since
        // after a close no more bytes will come.
        std::optional<Answer> result;
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] {
                result = take(headOnly);
                return result.has_value() || m_socket->state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
        // One more parse after the wait picks up bytes that arrived during its last pass. With a
        // timeout of 0, this parse is what drains answers already buffered after a close.
        if (!result)
            result = take(headOnly);
        return result;
    }

    // Whether the server closed the connection within the time.
    [[nodiscard]] bool closed(int timeoutMs)
    {
        return QTest::qWaitFor(
            [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    [[nodiscard]] const QByteArray &received() const { return m_received; }
    [[nodiscard]] QTcpSocket &socket() { return *m_socket; }

private:
    // Takes one answer off the front of the buffer and removes its bytes, so repeated calls walk
    // through pipelined answers in wire order. Returns nothing until the head and the whole body
    // have arrived. Only Content-Length framing is understood, and a missing length counts as no
    // body.
    std::optional<Answer> take(bool headOnly)
    {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Answer answer;
        answer.head = m_received.left(end + 2);
        // The status code sits right after the 9 characters of "HTTP/1.1 ": for "HTTP/1.1 408
        // Request Timeout" this takes "408".
        answer.status = answer.head.mid(9, 3).toInt();
        // An interim 100 and an answer to HEAD carry no body, so their length is taken as 0.
        // Otherwise the next answer's bytes would be read as this one's body.
        const qsizetype length =
            headOnly || answer.status == 100 ? 0 : answer.header("Content-Length").toLongLong();
        // end + 4 is the first body byte. With the blank line found at 40 and Content-Length 15,
        // the answer is complete once 59 bytes are buffered.
        if (m_received.size() < end + 4 + length)
            return std::nullopt;
        answer.body = m_received.mid(end + 4, length);
        m_received.remove(0, end + 4 + length);
        return answer;
    }

    std::unique_ptr<QTcpSocket> m_socket;
    // Bytes received but not yet parsed into answers; the readyRead handler appends and take()
    // consumes from the front.
    QByteArray m_received;
};

// Small limits let each case finish fast: a request must complete within 0.8 s, an idle kept-alive
// connection closes after 2 s, and the server holds at most 6 connections, 3 per address. Tests
// raise whichever limit would otherwise end a connection before the one they check.
ServerSettings wireSettings()
{
    ServerSettings settings = ServerFixture::testSettings();
    settings.requestTimeoutMs = 800;
    settings.idleTimeoutMs = 2000;
    settings.maxConnections = 6;
    settings.maxConnectionsPerAddress = 3;
    return settings;
}

// Builds a complete login POST whose Content-Length is taken from the built body, so the two
// always match. User and password go into the JSON unescaped, so callers must pass strings without
// quotes or backslashes.
QByteArray signIn(const QByteArray &user, const QByteArray &password)
{
    const QByteArray body = R"({"username":")" + user + R"(","password":")" + password +
                            R"(","deviceId":"d","deviceLabel":"l"})";
    return "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A key and a self-signed certificate for 127.0.0.1, made with the openssl program.
bool makeCertificate(const QString &folder, QString *certificate, QString *key)
{
    // Without the program on the path, the caller skips the test instead of failing it.
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_qs);
    if (openssl.isEmpty())
        return false;
    *certificate = QDir(folder).filePath(u"cert.pem"_qs);
    *key = QDir(folder).filePath(u"key.pem"_qs);
    // Writes an unencrypted P-256 key and a certificate valid for one day, and judges success only
    // by the exit code. The out paths are set even when generation then fails.
    return QProcess::execute(openssl, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs,
                                       u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs,
                                       u"-nodes"_qs, u"-keyout"_qs, *key, u"-out"_qs, *certificate,
                                       u"-days"_qs, u"1"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs}) ==
           0;
}

// Returns the CPU time of the whole process, user plus system, in milliseconds. The server shares
// the process, so its work counts too.
qint64 cpuTimeMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed separately: user 1 s 400000 µs and system 0 s 300000 µs
    // give 1000 + 700 = 1700 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

}  // namespace

// Each test function starts its own server through start(), and cleanup() drops it, so no
// connection carries over between functions or data rows.
class TestServerWire : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> m_fixture;

    // Replaces any running server with a fresh one on the SQLite backend. A failed start aborts
    // the whole run, since no case can proceed without a server.
    ServerFixture &start(ServerSettings settings = wireSettings())
    {
        m_fixture = std::make_unique<ServerFixture>(ServerFixture::Backend::Sqlite, settings);
        if (!m_fixture->start())
            qFatal("server did not start: %s", qPrintable(m_fixture->errorString()));
        return *m_fixture;
    }

    quint16 port() const { return m_fixture->port(); }

private Q_SLOTS:
    void cleanup() { m_fixture.reset(); }

    void partialRequestsMeetTheirDeadline_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("trickled");  // one byte every 100 ms
        QTest::addColumn<int>("answers");          // complete answers before the close
        QTest::addColumn<bool>("timedOut");        // the last answer is a 408

        // With nothing sent, the server closes without writing any answer.
        QTest::addRow("nothing sent") << QByteArray() << QByteArray() << 0 << false;
        QTest::addRow("half a request line") << QByteArray("GET /hea") << QByteArray() << 1 << true;
        // 100 bytes at one per 100 ms would take 10 s, far past the 0.8 s deadline. The 408 must
        // therefore come from a deadline that each arriving byte does not restart.
        QTest::addRow("headers trickled byte by byte")
            << QByteArray("GET /healthz HTTP/1.1\r\n") << QByteArray(100, 'h') << 1 << true;
        QTest::addRow("body that never completes")
            << QByteArray(
                   "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                   "application/json\r\nContent-Length: 100\r\n\r\n{\"user")
            << QByteArray() << 1 << true;
        QTest::addRow("body trickled byte by byte")
            << QByteArray(
                   "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                   "application/json\r\nContent-Length: 100\r\n\r\n")
            << QByteArray(100, ' ') << 1 << true;
        // The first request is served with 200; the partial second one then runs out its own
        // deadline and gets a 408.
        QTest::addRow("second request of a kept-alive connection")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /heal") << QByteArray() << 2
            << true;
        // Here the close comes from the 2 s idle time-out, with no 408 written.
        QTest::addRow("kept-alive connection left idle")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray() << 1 << false;
    }

    void partialRequestsMeetTheirDeadline()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, trickled);
        QFETCH(int, answers);
        QFETCH(bool, timedOut);
        start();
        RawClient client(port());
        QVERIFY(client.connect());
        client.send(sent);
        // Fires every 100 ms until the trickled bytes run out, driven by the event loop that
        // closed() spins below.
        QTimer trickle;
        qsizetype next = 0;
        QObject::connect(&trickle, &QTimer::timeout, [&] {
            if (next < trickled.size())
                client.send(trickled.mid(next++, 1));
        });
        trickle.start(100);
        // Request deadline 0.8 s, idle time-out 2 s: either way well before 6 s.
        QVERIFY2(client.closed(6000), client.received().left(200).constData());
        // After the close, answer() with a zero timeout only parses what is already buffered, so
        // the loop collects every whole answer and then stops.
        QList<int> statuses;
        while (const auto answer = client.answer(false, 0)) statuses.append(answer->status);
        QCOMPARE(statuses.size(), answers);
        if (timedOut)
            QCOMPARE(statuses.last(), 408);
        else if (answers > 0)
            QCOMPARE(statuses.last(), 200);
    }

    void tlsHandshakeAndRequestMeetTheDeadline_data()
    {
        QTest::addColumn<QByteArray>("raw");  // sent instead of a handshake
        QTest::addRow("no handshake") << QByteArray();
        QTest::addRow("half a ClientHello") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01", 8);
        QTest::addRow("request trickled after the handshake") << QByteArray("GET /healthz");
    }

    void tlsHandshakeAndRequestMeetTheDeadline()
    {
        QFETCH(QByteArray, raw);
        QTemporaryDir keys;
        ServerSettings settings = wireSettings();
        if (!makeCertificate(keys.path(), &settings.tlsCertificate, &settings.tlsKey))
            QSKIP("openssl is not installed");
        // The idle time-out is pushed to 20 s, so any close within 5 s comes from the handshake or
        // request deadline.
        settings.idleTimeoutMs = 20000;
        start(settings);
        // Only this row uses TLS on the client side; the other rows send their raw bytes over
        // plain TCP and must be cut off.
        const bool handshake = QTest::currentDataTag() == QByteArray(
                                                              "request trickled after "
                                                              "the handshake");
        if (!handshake) {
            RawClient client(port());
            QVERIFY(client.connect());
            client.send(raw);
            QVERIFY(client.closed(5000));
            return;
        }
        // The raw pointer stays usable after ownership moves into the client, for the TLS-specific
        // calls below.
        auto owned = std::make_unique<QSslSocket>();
        QSslSocket *tls = owned.get();
        // The certificate is self-signed, so peer verification is turned off.
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        RawClient client(std::move(owned));
        tls->connectToHostEncrypted(u"127.0.0.1"_qs, port());
        // From here, RawClient's reads and writes go through the QSslSocket, so it sees the
        // decrypted stream.
        QVERIFY(QTest::qWaitFor([&] { return tls->isEncrypted(); }, 5000));
        QTimer trickle;
        qsizetype next = 0;
        QObject::connect(&trickle, &QTimer::timeout, [&] {
            if (next < raw.size())
                client.send(raw.mid(next++, 1));
        });
        // 12 bytes at one per 100 ms take 1.2 s and contain no line end. The request never
        // completes, so only the deadline can close the connection before the 5 s check.
        trickle.start(100);
        QVERIFY(client.closed(5000));
    }

    void connectionCaps_data()
    {
        QTest::addColumn<bool>("behindProxy");
        QTest::addRow("clients") << false;
        QTest::addRow("behind a trusted proxy") << true;
    }

    void connectionCaps()
    {
        QFETCH(bool, behindProxy);
        ServerSettings settings = wireSettings();
        // Raised so the request deadline does not close the held partial requests while the caps
        // are probed.
        settings.requestTimeoutMs = 20000;
        if (behindProxy)
            settings.trustedProxies = {u"127.0.0.1"_qs};
        start(settings);
        // Opens a client from the given address and leaves it mid-request. The 50 ms pause lets
        // the server take each connection in before the next, which keeps their ages in the order
        // they were opened.
        const auto partial = [&](const QString &from) {
            auto client = std::make_unique<RawClient>(port(), from);
            if (client->connect())
                client->send("GET /healthz HTTP/1.1\r\nHo");
            QTest::qWait(50);
            return client;
        };
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 3; ++i) held.push_back(partial(u"127.0.0.1"_qs));
        // A fourth from the same address is one too many, unless the address is a proxy's.
        auto fourth = partial(u"127.0.0.1"_qs);
        if (behindProxy) {
            QVERIFY(!fourth->closed(500));
            return;
        }
        QVERIFY(fourth->closed(3000));
        const auto refusal = fourth->answer(false, 0);
        // The refused client gets a 503 with a Retry-After header before the close, while the
        // three held connections stay untouched.
        QVERIFY2(refusal && refusal->status == 503, fourth->received().constData());
        QVERIFY(!refusal->header("Retry-After").isEmpty());
        for (const auto &client : held)
            QCOMPARE(client->socket().state(), QAbstractSocket::ConnectedState);

        // Another address is served beside them.
        RawClient other(port(), u"127.0.0.2"_qs);
        // Only four connections are open at this point, under the total cap of 6. Connection:
        // close lets this one leave afterwards.
        QVERIFY(other.connect());
        other.send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const auto served = other.answer();
        QVERIFY(served);
        QCOMPARE(served->status, 200);

        // Six partial requests fill the server: a newcomer still gets in, and the connection
        // that has waited longest for its request makes room.
        for (int i = 0; i < 3; ++i) held.push_back(partial(u"127.0.0.3"_qs));
        RawClient newcomer(port(), u"127.0.0.4"_qs);
        QVERIFY(newcomer.connect());
        newcomer.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto answered = newcomer.answer();
        QVERIFY2(answered && answered->status == 200, newcomer.received().constData());
        QVERIFY(held.front()->closed(3000));
        for (std::size_t i = 1; i < held.size(); ++i)
            QCOMPARE(held[i]->socket().state(), QAbstractSocket::ConnectedState);
    }

    void acceptFailureBacksOff()
    {
        ServerSettings settings = wireSettings();
        settings.requestTimeoutMs = 20000;
        // Caps are raised so that six clients from one address are refused for no reason but the
        // accept failure.
        settings.maxConnectionsPerAddress = 100;
        settings.maxConnections = 100;
        start(settings);
        // Clients waiting in the listen queue: the server has not accepted them yet.
        std::vector<std::unique_ptr<QTcpSocket>> waiting;
        // waitForConnected blocks without running the event loop. The system completes each
        // handshake from the listen queue while the server, on this thread, has not yet accepted.
        for (int i = 0; i < 6; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port());
            QVERIFY(socket->waitForConnected(5000));
            waiting.push_back(std::move(socket));
        }
        // No descriptor left for the server to accept them with.
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        int highest = 0;
        // The highest open descriptor sets the soft limit just above it: with 42 as the highest,
        // the limit becomes 43, so no number past 42 can be opened.
        for (const QString &entry : QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System))
            highest = qMax(highest, entry.toInt());
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(highest + 1);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        std::vector<int> fillers;
        // Opening /dev/null until it fails also fills any free lower numbers, leaving none for
        // accept.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);

        // The measured wait runs the event loop, in which the server keeps seeing the pending
        // connections and failing to accept them.
        const qint64 cpuBefore = cpuTimeMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1500);
        const qint64 cpuUsed = cpuTimeMs() - cpuBefore;
        const qint64 wallUsed = wall.elapsed();
        for (int fd : fillers) ::close(fd);
        // Descriptors and the limit are restored before the check below. The check then allows
        // under a quarter of the wall time as CPU: 1500 ms of waiting permits less than 375 ms.
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        // Spinning on the failing accept would take a whole core.
        QVERIFY2(cpuUsed * 4 < wallUsed,
                 qPrintable(u"%1 ms of CPU in %2 ms"_qs.arg(cpuUsed).arg(wallUsed)));

        // Once descriptors are free again, the waiting clients are taken in and served.
        for (auto &socket : waiting) {
            // The socket was connected before the client existed, so the second constructor takes
            // in anything already buffered.
            RawClient client(std::move(socket));
            client.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
            // The longer 8 s wait leaves room for the server to resume accepting after its
            // back-off.
            const auto answer = client.answer(false, 8000);
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
        }
    }

    void headerBlockIsBounded_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // 20 KB in the request line alone is answered with 414 rather than the header-field code
        // 431.
        QTest::addRow("request line of 20 KB")
            << "GET /" + QByteArray(20 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"
            << 414;
        // The header block never ends, so the 431 must come once the bound is passed, not at a
        // blank line.
        QTest::addRow("header block of 20 KB, unfinished")
            << "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20 * 1024, 'b') << 431;
        QByteArray many = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 150; ++i) many += "X-" + QByteArray::number(i) + ": 1\r\n";
        // Each field takes 8 to 10 bytes, about 1390 bytes in all, so this 431 comes from the
        // number of fields and not from the block's size.
        QTest::addRow("150 header fields") << many + "\r\n" << 431;
    }

    void headerBlockIsBounded()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        ServerSettings settings = wireSettings();
        // A long deadline keeps a 408 from racing the unfinished row's 431.
        settings.requestTimeoutMs = 20000;
        start(settings);
        RawClient client(port());
        QVERIFY(client.connect());
        client.send(request);
        const auto answer = client.answer(false, 3000);
        QVERIFY2(answer, client.received().left(200).constData());
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->header("Connection"), QByteArray("close"));
        QVERIFY(client.closed(3000));
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("staysOpen");

        const QByteArray login = R"({"username":"admin","password":"kumru","deviceId":"d",)"
                                 R"("deviceLabel":"l"})";
        const QByteArray post =
            "POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/json\r\n";
        QTest::addRow("plain GET")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n") << 200 << true;
        QTest::addRow("absolute form")
            << QByteArray("GET http://x/healthz HTTP/1.1\r\nHost: x\r\n\r\n") << 200 << true;
        QTest::addRow("empty lines before the request")
            << QByteArray("\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n") << 200 << true;
        // Sends two chunks: the first of 20 bytes, written as hex 14, and the second carrying a
        // chunk extension. Then come the last chunk and a trailer field, all of which must be
        // accepted.
        QTest::addRow("chunked body")
            << post + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(20, 16) + "\r\n" +
                   login.left(20) + "\r\n" + QByteArray::number(login.size() - 20, 16) +
                   ";ext=1\r\n" + login.mid(20) + "\r\n0\r\nX-Trailer: t\r\n\r\n"
            << 200 << true;
        QTest::addRow("HTTP/1.1 without Host")
            << QByteArray("GET /healthz HTTP/1.1\r\n\r\n") << 400 << false;
        QTest::addRow("two Host fields")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n") << 400 << false;
        QTest::addRow("two differing Content-Length fields")
            << post + "Content-Length: " + QByteArray::number(login.size()) +
                   "\r\nContent-Length: 2\r\n\r\n" + login
            << 400 << false;
        QTest::addRow("Content-Length with Transfer-Encoding")
            << post + "Content-Length: " + QByteArray::number(login.size()) +
                   "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
            << 400 << false;
        QTest::addRow("signed Content-Length")
            << post + "Content-Length: +5\r\n\r\n{\"a\":" << 400 << false;
        // An unknown coding is answered with 501, while chunked not being last, below, is a plain
        // 400.
        QTest::addRow("unknown transfer coding")
            << post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"
            << 501 << false;
        QTest::addRow("chunked not last")
            << post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n"
            << 400 << false;
        QTest::addRow("bad chunk size") << post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                        << 400 << false;
        QTest::addRow("body over the limit, announced") << post + "Content-Length: 70000\r\n\r\n"
                                                        << 413 << false;
        // The hex chunk size 11170 is 70000 bytes, the same as the announced row, so the body
        // limit must also hold for chunked bodies.
        QTest::addRow("body over the limit, chunked")
            << post + "Transfer-Encoding: chunked\r\n\r\n11170\r\n" + QByteArray(70000, ' ') << 413
            << false;
        QTest::addRow("HTTP/2.0 request line")
            << QByteArray("GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n") << 505 << false;
        QTest::addRow("no version")
            << QByteArray("GET /healthz\r\nHost: x\r\n\r\n") << 400 << false;
        QTest::addRow("two blanks in the request line")
            << QByteArray("GET  /healthz HTTP/1.1\r\nHost: x\r\n\r\n") << 400 << false;
        QTest::addRow("bare line feeds")
            << QByteArray("GET /healthz HTTP/1.1\nHost: x\n\n") << 400 << false;
        QTest::addRow("field folded over two lines")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n") << 400
            << false;
        QTest::addRow("blank before the colon")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost : x\r\n\r\n") << 400 << false;
        QTest::addRow("control character in a value")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: a\x01z\r\n\r\n") << 400
            << false;
    }

    void framing()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, staysOpen);
        ServerSettings settings = wireSettings();
        settings.idleTimeoutMs = 20000;
        start(settings);
        RawClient client(port());
        QVERIFY(client.connect());
        client.send(request);
        const auto answer = client.answer();
        QVERIFY2(answer, client.received().left(200).constData());
        QCOMPARE(answer->status, status);
        if (!staysOpen) {
            QCOMPARE(answer->header("Connection"), QByteArray("close"));
            QVERIFY(client.closed(3000));
            return;
        }
        // This second request parses only if the first was framed exactly, with body, chunks and
        // trailer all consumed.
        client.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto next = client.answer();
        QVERIFY(next);
        QCOMPARE(next->status, 200);
    }

    void expectContinue()
    {
        start();
        RawClient client(port());
        QVERIFY(client.connect());
        const QByteArray body = R"({"username":"admin","password":"kumru","deviceId":"d",)"
                                R"("deviceLabel":"l"})";
        client.send(
            "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
            "application/json\r\nExpect: 100-continue\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n");
        // The headers went out without the body, so this answer must be the 100 sent before any
        // body bytes arrive. take() reads it as bodiless and removes it.
        const auto interim = client.answer();
        QVERIFY(interim);
        QCOMPARE(interim->status, 100);
        client.send(body);
        const auto final = client.answer();
        QVERIFY(final);
        QCOMPARE(final->status, 200);
    }

    void pipelinedRequestsAreAnsweredInOrder()
    {
        start();
        // A user with a known password, so the first sign-in gets 200 and the second, with another
        // password, gets 401.
        QVERIFY(m_fixture->addUser(u"ayse"_qs, u"gizli-parola"_qs));
        RawClient client(port());
        QVERIFY(client.connect());
        // The sign-in waits for a password hash; the redirect and the health check do not.
        client.send(signIn("ayse", "gizli-parola") + "GET / HTTP/1.1\r\nHost: x\r\n\r\n" +
                    signIn("ayse", "yanlis") + "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        // All four requests went out in one write. Each answer() takes the next answer off the
        // buffer, so the list is in wire order.
        QList<int> statuses;
        for (int i = 0; i < 4; ++i) {
            const auto answer = client.answer();
            QVERIFY2(answer, client.received().constData());
            statuses.append(answer->status);
        }
        // The quicker 303 and health check must still wait behind the sign-in answers.
        QCOMPARE(statuses, QList<int>({200, 303, 401, 200}));
    }

    void headIsAnsweredWithoutBody_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addRow("health check") << QByteArray("/healthz");
        QTest::addRow("panel page") << QByteArray("/admin/login");
        QTest::addRow("style sheet") << QByteArray("/admin/style.css");
        QTest::addRow("panel behind sign-in") << QByteArray("/admin/users");
        QTest::addRow("API (POST only)") << QByteArray("/api/auth/login");
        QTest::addRow("root redirect") << QByteArray("/");
        QTest::addRow("unknown path") << QByteArray("/nowhere");
    }

    void headIsAnsweredWithoutBody()
    {
        QFETCH(QByteArray, path);
        start();
        RawClient client(port());
        QVERIFY(client.connect());
        // The GET supplies the status, body length and headers that the HEAD answer must repeat.
        client.send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto get = client.answer();
        QVERIFY(get);
        // HEAD, then a health check on the same connection: its answer must follow the head
        // directly.
        client.send("HEAD " + path +
                    " HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\n"
                    "Host: x\r\n\r\n");
        // Reading with headOnly keeps its Content-Length from being taken as a body. Any body
        // bytes the server did send would sit in front of the health check's answer and fail the
        // check below.
        const auto head = client.answer(true);
        QVERIFY(head);
        QCOMPARE(head->status, get->status);
        // HEAD must announce the length of the body GET sends, even though it sends none.
        QCOMPARE(head->header("Content-Length"), QByteArray::number(get->body.size()));
        QCOMPARE(head->header("Content-Type"), get->header("Content-Type"));
        QCOMPARE(head->header("Location"), get->header("Location"));
        const auto next = client.answer();
        QVERIFY2(next && next->status == 200, client.received().left(200).constData());
    }

    void http10_data()
    {
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<bool>("kept");
        QTest::addRow("without keep-alive") << QByteArray() << false;
        QTest::addRow("with keep-alive") << QByteArray("Connection: keep-alive\r\n") << true;
        // The word close here is a marker that makes the test send an HTTP/1.1 request with
        // Connection: close instead of an HTTP/1.0 one.
        QTest::addRow("HTTP/1.1 asking to close") << QByteArray("close") << false;
    }

    void http10()
    {
        QFETCH(QByteArray, connection);
        QFETCH(bool, kept);
        ServerSettings settings = wireSettings();
        settings.idleTimeoutMs = 30000;
        start(settings);
        RawClient client(port());
        QVERIFY(client.connect());
        // For HTTP/1.0, the connection line, if any, is followed by the blank line that ends the
        // head. Without keep-alive, the request is just the request line and that blank line, with
        // no Host.
        const QByteArray request =
            connection == "close"
                ? QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                : "GET /healthz HTTP/1.0\r\n" + connection + "\r\n";
        // A kept connection is used twice, showing that it survived the first answer.
        for (int round = 0; round < (kept ? 2 : 1); ++round) {
            client.send(request);
            const auto answer = client.answer();
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
            QCOMPARE(answer->header("Connection"), kept ? QByteArray("keep-alive") : "close");
        }
        // Far sooner than the idle time-out of 30 s.
        QCOMPARE(client.closed(3000), !kept);
    }
};

// Runs without a GUI; the waits above spin this application's event loop, which drives both the
// server and the clients.
QTEST_GUILESS_MAIN(TestServerWire)
#include "tst_serverwire.moc"
