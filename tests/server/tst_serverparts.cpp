// The service's small pieces of text handling: log-line quoting, durations, database URLs,
// listen addresses, proxy subnets, X-Forwarded-For, user names, the kinds of reported errors,
// the contrast of the panel's filled controls, and the request reader's refusals however the
// bytes arrive.
#include "clientaddress.h"
#include "contrast.h"
#include "databasetarget.h"
#include "errorkind.h"
#include "httprequestreader.h"
#include "httpserver.h"
#include "panelpages.h"
#include "serverlog.h"
#include "serversettings.h"
#include "username.h"
#include "zemvistaserver.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The colour variables of one :root block of the style sheet, from `from` on.
QHash<QString, QRgb> cssVariables(const QString &css, qsizetype from)
{
    QHash<QString, QRgb> variables;
    const qsizetype end = css.indexOf(u'}', from);
    static const QRegularExpression variable(u"--(\\w+):#([0-9a-f]{6});"_qs);
    for (auto it = variable.globalMatch(css.mid(from, end - from)); it.hasNext();) {
        const auto match = it.next();
        variables.insert(match.captured(1), 0xFF000000u | match.captured(2).toUInt(nullptr, 16));
    }
    return variables;
}

// Every colour a declaration's value names: its variables and its literal colours.
QList<QRgb> coloursOf(const QString &value, const QHash<QString, QRgb> &variables, bool *known)
{
    QList<QRgb> colours;
    static const QRegularExpression colour(
        u"var\\(--(\\w+)\\)|#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b"_qs);
    for (auto it = colour.globalMatch(value); it.hasNext();) {
        const auto match = it.next();
        if (!match.captured(1).isEmpty()) {
            *known = *known && variables.contains(match.captured(1));
            colours.append(variables.value(match.captured(1)));
        } else {
            QString hex = match.captured(2);
            if (hex.size() == 3)
                hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
            colours.append(0xFF000000u | hex.toUInt(nullptr, 16));
        }
    }
    return colours;
}

}  // namespace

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

    void errorKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addRow("no number") << u"TkgmApiException: Parsel bulunamadı."_qs
                                   << u"TkgmApiException: Parsel bulunamadı."_qs;
        QTest::addRow("status and address")
            << u"Sunucu hata kodu döndürdü: 503 — https://cbsapi.example.org/api/parsel/1/2?x=3"_qs
            << u"Sunucu hata kodu döndürdü: # — https://cbsapi.example.org/…"_qs;
        QTest::addRow("byte counts")
            << u"Sunucunun yanıtı yarıda kesildi: 52340 bayt bildirildi, 1024 bayt geldi."_qs
            << u"Sunucunun yanıtı yarıda kesildi: # bayt bildirildi, # bayt geldi."_qs;
        QTest::addRow("parcel id and file name")
            << u"Ada 101/5 için tkgm-parsel-104213-101-5.dxf alınamadı"_qs
            << u"Ada # için tkgm-parsel-#.dxf alınamadı"_qs;
        QTest::addRow("thousands with a narrow space")
            << u"en çok 10 485 760 bayt"_qs << u"en çok # bayt"_qs;
        QTest::addRow("decimal number") << u"limit 1.5 kat aşıldı"_qs << u"limit # kat aşıldı"_qs;
        QTest::addRow("Unix path")
            << u"Dosya kaydedilemedi: Disk dolu — /home/ayse/tkgm-parsel-1-2-3.dxf"_qs
            << u"Dosya kaydedilemedi: Disk dolu — …"_qs;
        QTest::addRow("Windows path")
            << u"Dosya kaydedilemedi: Erişim engellendi — C:\\Users\\Ayşe\\parsel 7.dxf"_qs
            << u"Dosya kaydedilemedi: Erişim engellendi — …"_qs;
        QTest::addRow("dash before words stays") << u"Sunucu yanıt vermedi — bağlantı koptu"_qs
                                                 << u"Sunucu yanıt vermedi — bağlantı koptu"_qs;
    }

    void errorKinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QCOMPARE(ErrorKind::of(text), kind);
    }

    // Every rule of the panel's style sheet that sets both a background and a text colour is
    // text on a filled control: each colour of its background, gradient stops included, must
    // stand 4.5 : 1 against the text, in the light and in the dark scheme.
    void panelTextOnFilledControls_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("dark");
        const QString css = QString::fromUtf8(PanelPages::styleSheet());
        const QHash<QString, QRgb> schemes[] = {
            cssVariables(css, css.indexOf(u":root{"_qs)),
            cssVariables(css, css.indexOf(u"(prefers-color-scheme:dark){:root{"_qs))};
        QVERIFY(schemes[0].contains(u"onGradient"_qs) && schemes[1].contains(u"primary"_qs));
        static const QRegularExpression rule(u"([^{}\\n]+)\\{([^{}]*)\\}"_qs);
        int rules = 0;
        for (auto it = rule.globalMatch(css); it.hasNext();) {
            const auto match = it.next();
            QHash<QString, QString> declarations;
            for (const QString &declaration : match.captured(2).split(u';')) {
                const qsizetype colon = declaration.indexOf(u':');
                if (colon > 0)
                    declarations.insert(declaration.left(colon).trimmed(),
                                        declaration.mid(colon + 1).trimmed());
            }
            const QString background = declarations.value(u"background"_qs);
            // "none" and the like fill nothing: the text stands on what lies behind.
            if (!declarations.contains(u"color"_qs) ||
                !(background.contains(u"var(--"_qs) || background.contains(u'#')))
                continue;
            ++rules;
            for (const bool dark : {false, true}) {
                QTest::addRow("%s, %s", qPrintable(match.captured(1).trimmed()),
                              dark ? "dark" : "light")
                    << match.captured(1).trimmed() << declarations.value(u"background"_qs)
                    << declarations.value(u"color"_qs) << dark;
            }
        }
        QVERIFY2(rules >= 8, "the style sheet's filled controls were not found");
    }

    void panelTextOnFilledControls()
    {
        QFETCH(QString, background);
        QFETCH(QString, colour);
        QFETCH(bool, dark);
        const QString css = QString::fromUtf8(PanelPages::styleSheet());
        const QHash<QString, QRgb> variables =
            cssVariables(css, dark ? css.indexOf(u"(prefers-color-scheme:dark){:root{"_qs)
                                   : css.indexOf(u":root{"_qs));
        bool known = true;
        const QList<QRgb> inks = coloursOf(colour, variables, &known);
        const QList<QRgb> fills = coloursOf(background, variables, &known);
        QVERIFY2(known, "a colour variable that the style sheet does not define");
        QCOMPARE(inks.size(), 1);
        QVERIFY(!fills.isEmpty());
        for (const QRgb fill : fills) {
            const double ratio = Contrast::ratio(fill, inks.first());
            QVERIFY2(ratio >= Contrast::minimumForText,
                     qPrintable(u"#%1 on #%2: %3 : 1"_qs.arg(inks.first() & 0xFFFFFF, 6, 16)
                                    .arg(fill & 0xFFFFFF, 6, 16)
                                    .arg(ratio, 0, 'f', 2)));
        }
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
