// The service's small pieces of text handling: log-line quoting, durations, database URLs,
// listen addresses and proxy subnets.
#include "databasetarget.h"
#include "httpserver.h"
#include "serverlog.h"
#include "serversettings.h"
#include "zemvistaserver.h"

#include <QTest>

class TestServerParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logValuesStayOnOneLine_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("logged");
        QTest::addRow("plain") << u"ayse"_qs << u"ayse"_qs;
        QTest::addRow("Turkish letters") << u"Çağrı"_qs << u"Çağrı"_qs;
        QTest::addRow("blank") << u"Windows — PC 1"_qs << u"\"Windows — PC 1\""_qs;
        QTest::addRow("empty") << QString() << u"\"\""_qs;
        QTest::addRow("forged field") << u"x event=login.ok"_qs << u"\"x event=login.ok\""_qs;
        QTest::addRow("new line") << u"a\nevent=admin"_qs << u"\"a\\u000aevent=admin\""_qs;
        QTest::addRow("quote and backslash") << u"a\"b\\c"_qs << u"\"a\\\"b\\\\c\""_qs;
        QTest::addRow("line separator") << u"a\u2028b"_qs << u"\"a\\u2028b\""_qs;
    }

    void logValuesStayOnOneLine()
    {
        QFETCH(QString, value);
        QFETCH(QString, logged);
        QCOMPARE(LogLine::quoted(value), logged);
    }

    void durations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::addRow("seconds, bare") << u"90"_qs << 90000LL;
        QTest::addRow("seconds") << u"90s"_qs << 90000LL;
        QTest::addRow("minutes") << u"15m"_qs << 900000LL;
        QTest::addRow("hours") << u" 8h "_qs << 28800000LL;
        QTest::addRow("days") << u"30d"_qs << 2592000000LL;
        QTest::addRow("zero") << u"0m"_qs << -1LL;
        QTest::addRow("negative") << u"-5m"_qs << -1LL;
        QTest::addRow("unit only") << u"m"_qs << -1LL;
        QTest::addRow("unknown unit") << u"5w"_qs << -1LL;
        QTest::addRow("fraction") << u"1.5h"_qs << -1LL;
    }

    void durations()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(SettingsLoader::parseDuration(text).value_or(-1), ms);
    }

    void databaseUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("described");  // empty: refused
        QTest::addRow("default") << QString() << u"sqlite:/data/zemvista-server.sqlite"_qs;
        QTest::addRow("relative sqlite") << u"sqlite:other.db"_qs << u"sqlite:/data/other.db"_qs;
        QTest::addRow("absolute sqlite") << u"sqlite:///srv/zv.db"_qs << u"sqlite:/srv/zv.db"_qs;
        QTest::addRow("postgresql, password hidden")
            << u"postgresql://zv:s3cret@db.example.org:5433/zemvista?sslmode=require"_qs
            << u"postgresql://zv@db.example.org:5433/zemvista"_qs;
        QTest::addRow("postgresql over a socket")
            << u"postgres://zv@/zemvista?host=/run/postgresql"_qs
            << u"postgresql://zv@/zemvista?host=/run/postgresql"_qs;
        QTest::addRow("no database name") << u"postgresql://zv@localhost"_qs << QString();
        QTest::addRow("other scheme") << u"mysql://zv@localhost/zv"_qs << QString();
        QTest::addRow("option with ;") << u"postgresql://h/d?options=a;b"_qs << QString();
    }

    void databaseUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, described);
        QString error;
        const auto target = DatabaseTarget::parse(url, u"/data"_qs, &error);
        QCOMPARE(target ? target->describe() : QString(), described);
        QCOMPARE(error.isEmpty(), target.has_value());
    }

    void postgresqlUrlParts()
    {
        QString error;
        const auto target = DatabaseTarget::parse(
            u"postgresql://zv:p%40ss@db:5433/zemvista?sslmode=require&connect_timeout=5"_qs,
            u"/data"_qs, &error);
        QVERIFY(target);
        QCOMPARE(target->password, u"p@ss"_qs);
        QCOMPARE(target->port, 5433);
        QCOMPARE(target->connectOptions, u"sslmode=require;connect_timeout=5"_qs);
    }

    void listenAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");  // empty: refused
        QTest::addColumn<int>("port");
        QTest::addRow("IPv4") << u"127.0.0.1:8090"_qs << u"127.0.0.1"_qs << 8090;
        QTest::addRow("any") << u"0.0.0.0:443"_qs << u"0.0.0.0"_qs << 443;
        QTest::addRow("localhost") << u"localhost:0"_qs << u"127.0.0.1"_qs << 0;
        QTest::addRow("IPv6") << u"[::1]:8090"_qs << u"::1"_qs << 8090;
        QTest::addRow("IPv6 without brackets") << u"::1:8090"_qs << QString() << 0;
        QTest::addRow("no port") << u"127.0.0.1"_qs << QString() << 0;
        QTest::addRow("port too large") << u"127.0.0.1:70000"_qs << QString() << 0;
        QTest::addRow("host name") << u"example.org:80"_qs << QString() << 0;
    }

    void listenAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        const auto parsed = ZemvistaServer::parseListen(text);
        QCOMPARE(parsed ? parsed->first.toString() : QString(), address);
        if (parsed)
            QCOMPARE(int(parsed->second), port);
    }

    void proxySubnets()
    {
        const auto single = HttpServer::parseSubnet(u"10.0.0.5"_qs);
        QVERIFY(single);
        QVERIFY(QHostAddress(u"10.0.0.5"_qs).isInSubnet(*single));
        QVERIFY(!QHostAddress(u"10.0.0.6"_qs).isInSubnet(*single));
        const auto range = HttpServer::parseSubnet(u"10.0.0.0/8"_qs);
        QVERIFY(range);
        QVERIFY(QHostAddress(u"10.200.1.1"_qs).isInSubnet(*range));
        QVERIFY(!HttpServer::parseSubnet(u"proxy.local"_qs));
    }
};

QTEST_APPLESS_MAIN(TestServerParts)
#include "tst_serverparts.moc"
