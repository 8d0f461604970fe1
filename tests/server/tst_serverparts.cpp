// The service's small pieces of text handling: log-line quoting, durations, database URLs,
// listen addresses, proxy subnets, X-Forwarded-For, user names, and the request reader's
// refusals however the bytes arrive.
#include "clientaddress.h"
#include "databasetarget.h"
#include "httprequestreader.h"
#include "httpserver.h"
#include "serverlog.h"
#include "serversettings.h"
#include "username.h"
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

    void forwardedFor_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("client");
        const QString proxy = u"127.0.0.1"_qs;
        using Lines = QList<QByteArray>;
        QTest::addRow("no header") << proxy << Lines{} << proxy;
        QTest::addRow("one client") << proxy << Lines{"203.0.113.5"} << u"203.0.113.5"_qs;
        QTest::addRow("spoofed left-most entry")
            << proxy << Lines{"10.9.9.9, 203.0.113.5"} << u"203.0.113.5"_qs;
        QTest::addRow("spoofed first line, proxy's own line")
            << proxy << Lines{"10.9.9.9", "203.0.113.5"} << u"203.0.113.5"_qs;
        QTest::addRow("a chain of trusted proxies")
            << proxy << Lines{"10.9.9.9, 203.0.113.5, 192.168.1.2", "127.0.0.1"}
            << u"203.0.113.5"_qs;
        QTest::addRow("IPv4 with port") << proxy << Lines{"203.0.113.5:41234"} << u"203.0.113.5"_qs;
        QTest::addRow("IPv6 with port") << proxy << Lines{"[2001:db8::7]:443"} << u"2001:db8::7"_qs;
        QTest::addRow("IPv6 in brackets") << proxy << Lines{"[2001:db8::7]"} << u"2001:db8::7"_qs;
        QTest::addRow("bare IPv6") << proxy << Lines{" 2001:db8::7 "} << u"2001:db8::7"_qs;
        QTest::addRow("IPv4-mapped") << proxy << Lines{"::ffff:203.0.113.5"} << u"203.0.113.5"_qs;
        QTest::addRow("not an address: the last proxy")
            << proxy << Lines{"203.0.113.5, unknown, 192.168.1.2"} << u"192.168.1.2"_qs;
        QTest::addRow("port out of range") << proxy << Lines{"203.0.113.5:99999"} << proxy;
        QTest::addRow("empty entries") << proxy << Lines{"203.0.113.5,,", ""} << u"203.0.113.5"_qs;
        QTest::addRow("only proxies")
            << proxy << Lines{"192.168.1.2, 127.0.0.2"} << u"192.168.1.2"_qs;
        QTest::addRow("peer not trusted")
            << u"198.51.100.1"_qs << Lines{"203.0.113.5"} << u"198.51.100.1"_qs;
        QTest::addRow("mapped peer")
            << u"::ffff:127.0.0.1"_qs << Lines{"203.0.113.5"} << u"203.0.113.5"_qs;
    }

    void forwardedFor()
    {
        QFETCH(QString, peer);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, client);
        const QList<ClientAddress::Subnet> trusted = {
            *ClientAddress::parseSubnet(u"127.0.0.0/8"_qs),
            *ClientAddress::parseSubnet(u"192.168.0.0/16"_qs)};
        QCOMPARE(ClientAddress::resolve(QHostAddress(peer), lines, trusted), client);
    }

    void loopbackClients()
    {
        for (const QString &address :
             {u"127.0.0.1"_qs, u"127.8.9.10"_qs, u"::1"_qs, u"::ffff:127.0.0.1"_qs})
            QVERIFY2(ClientAddress::isLoopback(address), qPrintable(address));
        for (const QString &address :
             {u"203.0.113.5"_qs, u"::"_qs, u"0.0.0.0"_qs, u""_qs, u"localhost"_qs, u"10.0.0.1"_qs})
            QVERIFY2(!ClientAddress::isLoopback(address), qPrintable(address));
    }

    void userNamesFold_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("same");
        QTest::addRow("dotless ı, capitals") << u"ışık"_qs << u"IŞIK"_qs << true;
        QTest::addRow("dotted İ, small") << u"İlker"_qs << u"ilker"_qs << true;
        QTest::addRow("dotted İ, Latin capitals") << u"İlker"_qs << u"ILKER"_qs << true;
        QTest::addRow("dotless look-alike") << u"ılker"_qs << u"ilker"_qs << true;
        QTest::addRow("i with a combining dot") << u"i\u0307lker"_qs << u"ilker"_qs << true;
        QTest::addRow("NFC and NFD") << u"Şule"_qs << u"S\u0327ule"_qs << true;
        QTest::addRow("NFD capital İ") << u"I\u0307lker"_qs << u"ilker"_qs << true;
        QTest::addRow("full-width letters") << u"ａｄｍｉｎ"_qs << u"admin"_qs << true;
        QTest::addRow("Latin case") << u"Ayse"_qs << u"ayse"_qs << true;
        QTest::addRow("ş is not s") << u"ayşe"_qs << u"ayse"_qs << false;
        QTest::addRow("ğ is not g") << u"dağ"_qs << u"dag"_qs << false;
    }

    void userNamesFold()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, same);
        QCOMPARE(UserName::folded(stored) == UserName::folded(typed), same);
    }

    void userNamesAreKeptInNfc()
    {
        QCOMPARE(UserName::normalised(u" S\u0327ule "_qs), u"Şule"_qs);
        QCOMPARE(UserName::normalised(u"I\u0307lker"_qs), u"İlker"_qs);
    }

    // A refusal must not depend on how much of the bytes arrived at once (found by the
    // service's fuzz target): the reader looks no further than its bounds either way.
    void requestReaderRefusesAlikeHoweverBytesArrive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");  // 0: a request is read
        const QByteArray chunked =
            "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::addRow("bare line feed past the head's bound")
            << "GET /" + QByteArray(80, 'a') + '\n'
            << 414;
        QTest::addRow("bare line feed in a field past the bound")
            << "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + QByteArray(80, 'b') + '\n'
            << 431;
        QTest::addRow("head ending at the bound")
            << "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + QByteArray(64 - 34, 'b') + "\r\n\r\n"
            << 0;
        QTest::addRow("chunk size with an extension past its bound")
            << chunked + "5;" + QByteArray(1100, 'e') + "\r\nhello\r\n0\r\n\r\n"
            << 400;
        QTest::addRow("trailer past the bound with a bare line feed")
            << chunked + "0\r\nX-T: " + QByteArray(80, 'c') + "\n\r\n\r\n"
            << 431;
        QTest::addRow("trailer within the bound") << chunked + "0\r\nX-T: c\r\n\r\n" << 0;
    }

    void requestReaderRefusesAlikeHoweverBytesArrive()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const auto read = [](const QByteArray &all, qsizetype piece) {
            HttpRequestReader reader({64, 8, 64});
            QByteArray input;
            for (qsizetype at = 0; at < all.size(); at += piece) {
                input += all.mid(at, piece);
                switch (reader.read(input)) {
                    case HttpRequestReader::Progress::Complete:
                        return 0;
                    case HttpRequestReader::Progress::Refused:
                        return reader.refusal().status;
                    case HttpRequestReader::Progress::NeedMore:
                        break;
                }
            }
            return -1;
        };
        QCOMPARE(read(bytes, bytes.size()), status);
        QCOMPARE(read(bytes, 1), status);
    }
};

QTEST_APPLESS_MAIN(TestServerParts)
#include "tst_serverparts.moc"
