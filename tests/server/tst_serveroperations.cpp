// What an operator's tools meet: a settings file kept apart from the data (--config, as the
// system service has it under /etc); `zemvista-server healthcheck`, whose exit status says
// whether the service answers GET /healthz with 200; /metrics scraped from another machine.
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString program = QStringLiteral(ZEMVISTA_SERVER_PROGRAM);

struct Run
{
    int status = -1;
    QString err;
};

// Runs the program while this thread's event loop goes on, so that a server of the test's own
// can answer it.
Run run(const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Run result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QStringList lines =
        QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.contains(u" event="_qs); });
    result.err = lines.join(u'\n');
    return result;
}

// A stand-in for the service that answers every connection with `answer` (nothing when empty).
class FakeService final : public QTcpServer
{
public:
    explicit FakeService(QByteArray answer) : m_answer(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!m_answer.isEmpty()) {
                        socket->write(m_answer);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }

private:
    QByteArray m_answer;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts `serve` with the arguments; false when it does not say it listens.
bool serve(QProcess &server, const QStringList &arguments)
{
    server.start(program, QStringList{u"serve"_qs} + arguments);
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (!out.contains("listening on") && timer.elapsed() < 30000 &&
           server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(200);
        out += server.readAllStandardOutput();
    }
    if (!out.contains("listening on"))
        qWarning() << server.readAllStandardError();
    return out.contains("listening on");
}

// The status of GET url, with "Authorization: Bearer TOKEN" when given.
int statusOf(const QUrl &url, const QByteArray &bearer = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return -1;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

class TestServerOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsFileKeptApart_data()
    {
        QTest::addColumn<bool>("byEnvironment");
        QTest::addRow("--config") << false;
        QTest::addRow("ZEMVISTA_SERVER_CONFIG") << true;
    }

    // The file named apart holds the settings; the data folder's own file is not read.
    void settingsFileKeptApart()
    {
        QFETCH(bool, byEnvironment);
        QTemporaryDir data;
        QTemporaryDir etc;
        const QString database = etc.filePath(u"elsewhere.sqlite"_qs);
        const QString config = etc.filePath(u"zemvista-server.conf"_qs);
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# kept under /etc\ndatabase = sqlite:" + database.toUtf8() + "\n");
        file.close();
        QFile own(data.filePath(u"zemvista-server.conf"_qs));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("not a setting\n");
        own.close();

        QStringList arguments{u"user"_qs, u"list"_qs, u"--data"_qs, data.path()};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (byEnvironment)
            environment.insert(u"ZEMVISTA_SERVER_CONFIG"_qs, config);
        else
            arguments << u"--config"_qs << config;
        const Run listed = run(arguments, environment);
        QVERIFY2(listed.status == 0, qPrintable(listed.err));
        QVERIFY(QFile::exists(database));
        QVERIFY(!QFile::exists(data.filePath(u"zemvista-server.sqlite"_qs)));

        // A file named apart must be there.
        const QString missing = etc.filePath(u"missing.conf"_qs);
        const Run refused =
            run({u"user"_qs, u"list"_qs, u"--data"_qs, data.path(), u"--config"_qs, missing});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.startsWith(u"zemvista-server: cannot read %1"_qs.arg(missing)),
                 qPrintable(refused.err));
    }

    void healthcheckStatus_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << 0
                             << QString();
        QTest::addRow("503 while the database fails")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n") << 1
            << u"answered 503"_qs;
        QTest::addRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << 1
                                  << u"not an HTTP answer"_qs;
        QTest::addRow("no answer") << QByteArray() << 1 << u"no answer in time"_qs;
    }

    void healthcheckStatus()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, reason);
        FakeService service(answer);
        QVERIFY(service.isListening());
        QTemporaryDir home;
        const QString data = home.filePath(u"data"_qs);
        const Run checked =
            run({u"healthcheck"_qs, u"--listen"_qs, u"127.0.0.1:%1"_qs.arg(service.serverPort()),
                 u"--timeout"_qs, u"1s"_qs, u"--data"_qs, data});
        QCOMPARE(checked.status, status);
        QVERIFY2(checked.err.contains(reason), qPrintable(checked.err));
        // It only asks: no data folder is made.
        QVERIFY(!QFile::exists(data));
    }

    // Against the real service: healthy while it runs, not once it has stopped, with the
    // address taken from the settings file the service reads.
    void healthcheckFollowsTheService()
    {
        QTemporaryDir data;
        const QString config = data.filePath(u"apart.conf"_qs);
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("listen = 127.0.0.1:" + QByteArray::number(freePort()) + "\n");
        file.close();
        const QStringList settings{u"--data"_qs, data.path(), u"--config"_qs, config};

        QProcess server;
        QVERIFY(serve(server, settings));

        const Run healthy = run(QStringList{u"healthcheck"_qs} + settings);
        QVERIFY2(healthy.status == 0, qPrintable(healthy.err));

        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        const Run stopped = run(QStringList{u"healthcheck"_qs} + settings);
        QCOMPARE(stopped.status, 1);
        QVERIFY2(stopped.err.startsWith(u"zemvista-server: unhealthy: http://127.0.0.1:"_qs),
                 qPrintable(stopped.err));
    }

    // A scraper on another machine reaches /metrics with the token only; on the service's own
    // machine, loopback needs none.
    void metricsFromAnotherMachine()
    {
        QHostAddress outside;
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                outside = address;
                break;
            }
        }
        if (outside.isNull())
            QSKIP("this machine has no address beyond loopback");
        QTemporaryDir data;
        const QStringList dataOption{u"--data"_qs, data.path()};
        // Listening beyond loopback needs the administrator's own password.
        const Run passwd = run(QStringList{u"user"_qs, u"passwd"_qs, u"admin"_qs} + dataOption,
                               QProcessEnvironment::systemEnvironment(), "yonetici-parolasi\n");
        QVERIFY2(passwd.status == 0, qPrintable(passwd.err));
        const quint16 port = freePort();
        const QByteArray token = "scrape-0123456789-abcdef";
        QProcess server;
        QVERIFY(serve(server, QStringList{u"--listen"_qs, u"0.0.0.0:%1"_qs.arg(port),
                                          u"--metrics-token"_qs, QString::fromLatin1(token)} +
                                  dataOption));

        QUrl remote;
        remote.setScheme(u"http"_qs);
        remote.setHost(outside.toString());
        remote.setPort(port);
        remote.setPath(u"/metrics"_qs);
        QUrl local = remote;
        local.setHost(u"127.0.0.1"_qs);
        QCOMPARE(statusOf(remote), 401);
        QCOMPARE(statusOf(remote, "another-token-0123456789"), 401);
        QCOMPARE(statusOf(remote, token), 200);
        QCOMPARE(statusOf(local), 200);
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }

    // The token is a secret: a refused value is not repeated.
    void metricsTokenStaysOutOfMessages()
    {
        QTemporaryDir data;
        const Run refused =
            run({u"serve"_qs, u"--data"_qs, data.path(), u"--metrics-token"_qs, u"kisa gizli"_qs});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(u"invalid metrics-token '…'"_qs), qPrintable(refused.err));
        QVERIFY(!refused.err.contains(u"kisa"_qs));
    }
};

QTEST_GUILESS_MAIN(TestServerOperations)
#include "tst_serveroperations.moc"
