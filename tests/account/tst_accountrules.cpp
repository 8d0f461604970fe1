// The account subsystem's rules that need no server: reading the user, classifying a refused
// sign-in, the user's initial, the device identity, the request body and the body's charset.
#include <backendresponse.h>
#include <deviceidentity.h>
#include <jsonfields.h>
#include <loginrefusal.h>
#include <useraccount.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AuthResult)

class TestAccountRules : public QObject
{
    Q_OBJECT

    static QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }

private Q_SLOTS:
    void readsTheUser_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("active");  // -1 absent, 0 false, 1 true

        QTest::addRow("complete")
            << QByteArray(R"({"id":"7","username":"ayse","displayName":"Ayşe Çelik",)"
                          R"("email":"a@b.tr","role":"admin","active":true})")
            << true << u"Ayşe Çelik"_s << u"a@b.tr"_s << true << 1;
        QTest::addRow("display name and email missing")
            << QByteArray(R"({"id":"7","username":"ayse","role":"user"})") << true << u"ayse"_s
            << QString() << false << -1;
        QTest::addRow("display name and email null")
            << QByteArray(R"({"id":"7","username":"ayse","displayName":null,"email":null,)"
                          R"("role":"user","active":null})")
            << true << u"ayse"_s << QString() << false << -1;
        QTest::addRow("role in capitals")
            << QByteArray(R"({"id":"7","username":"a","role":"ADMIN"})") << true << u"a"_s
            << QString() << true << -1;
        QTest::addRow("unknown role is user")
            << QByteArray(R"({"id":"7","username":"a","role":"auditor","active":false})") << true
            << u"a"_s << QString() << false << 0;
        QTest::addRow("id missing") << QByteArray(R"({"username":"a","role":"user"})") << false
                                    << QString() << QString() << false << -1;
        QTest::addRow("id a number") << QByteArray(R"({"id":7,"username":"a","role":"user"})")
                                     << false << QString() << QString() << false << -1;
        QTest::addRow("role missing") << QByteArray(R"({"id":"7","username":"a"})") << false
                                      << QString() << QString() << false << -1;
        QTest::addRow("username null") << QByteArray(R"({"id":"7","username":null,"role":"user"})")
                                       << false << QString() << QString() << false << -1;
        QTest::addRow("email a number")
            << QByteArray(R"({"id":"7","username":"a","role":"user","email":5})") << false
            << QString() << QString() << false << -1;
        QTest::addRow("active a string")
            << QByteArray(R"({"id":"7","username":"a","role":"user","active":"yes"})") << false
            << QString() << QString() << false << -1;
    }

    void readsTheUser()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, usable);
        const std::optional<UserAccount> account = UserAccount::fromJson(object(json));
        QCOMPARE(account.has_value(), usable);
        if (!usable)
            return;
        QFETCH(QString, displayName);
        QFETCH(QString, email);
        QFETCH(bool, admin);
        QFETCH(int, active);
        QCOMPARE(account->displayName, displayName);
        QCOMPARE(account->email, email);
        QCOMPARE(account->role == UserRole::admin, admin);
        QCOMPARE(account->active.has_value() ? int(*account->active) : -1, active);
    }

    void classifiesARefusal_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<AuthResult>("result");
        QTest::addColumn<QString>("message");

        const QString wrong = u"Kullanıcı adı veya şifre hatalı."_s;
        const QString failed = u"Giriş başarısız."_s;
        QTest::addRow("backend's own message")
            << uR"({"code":"invalid_credentials","message":"Bilgiler yanlış, tekrar deneyin."})"_s
            << AuthResult::invalidCredentials << u"Bilgiler yanlış, tekrar deneyin."_s;
        QTest::addRow("inactive") << uR"({"code":"inactive","message":"Hesabınız kapalı."})"_s
                                  << AuthResult::inactive << u"Hesabınız kapalı."_s;
        QTest::addRow("inactive without a message")
            << uR"({"code":"inactive"})"_s << AuthResult::inactive << failed;
        QTest::addRow("rate limited")
            << uR"({"code":"rate_limited","message":"Çok fazla deneme."})"_s
            << AuthResult::invalidCredentials << u"Çok fazla deneme."_s;
        QTest::addRow("object without code or message")
            << u"{}"_s << AuthResult::invalidCredentials << failed;
        QTest::addRow("html page") << u"<html><body>502 Bad Gateway</body></html>"_s
                                   << AuthResult::invalidCredentials << wrong;
        QTest::addRow("empty body") << QString() << AuthResult::invalidCredentials << wrong;
        QTest::addRow("json array")
            << u"[\"inactive\"]"_s << AuthResult::invalidCredentials << wrong;
        QTest::addRow("code not a string")
            << uR"({"code":3,"message":"x"})"_s << AuthResult::invalidCredentials << wrong;
        QTest::addRow("message not a string") << uR"({"code":"inactive","message":null})"_s
                                              << AuthResult::invalidCredentials << wrong;
    }

    void classifiesARefusal()
    {
        QFETCH(QString, body);
        QFETCH(AuthResult, result);
        QFETCH(QString, message);
        QCOMPARE(loginErrorFromBody(body), (LoginRefusal{result, message}));
    }

    void initialIsTheFirstGraphemeUpperCased_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initial");
        QTest::addRow("c cedilla") << u"çiğdem"_s << u"Ç"_s;
        QTest::addRow("dotted i, not the Turkish capital") << u"ilker"_s << u"I"_s;
        QTest::addRow("dotless i") << u"ırmak"_s << u"I"_s;
        QTest::addRow("combining mark kept whole") << u"s\u0327ule"_s << u"S\u0327"_s;
        QTest::addRow("outside the basic plane") << u"\U0001D49Cx"_s << u"\U0001D49C"_s;
        QTest::addRow("already upper case") << u"Ömer"_s << u"Ö"_s;
        QTest::addRow("empty") << QString() << u"?"_s;
    }

    void initialIsTheFirstGraphemeUpperCased()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, initial);
        QCOMPARE(userInitial(displayName), initial);
    }

    void deviceIdentity()
    {
        // The digest of "win:" + id + ":" + name, cut to 32 hexadecimal characters.
        const QString raw = DeviceIdentity::rawIdentifier(u"abc123"_s, u"masa-1"_s, 99);
        QCOMPARE(raw, u"win:abc123:masa-1"_s);
        QCOMPARE(DeviceIdentity::digest(raw), u"88571dc27d3c311cf9025eb28c7843c8"_s);
        QCOMPARE(DeviceIdentity::rawIdentifier(std::nullopt, u"masa-1"_s, 1700000000123),
                 u"unknown:1700000000123"_s);
        QCOMPARE(DeviceIdentity::rawIdentifier(u"abc123"_s, std::nullopt, 5), u"unknown:5"_s);
        QCOMPARE(DeviceIdentity::label(u"masa-1"_s), u"Windows — masa-1"_s);
        QCOMPARE(DeviceIdentity::label(std::nullopt), u"Bilinmeyen cihaz"_s);
    }

    void bodyKeepsTheKeyOrder()
    {
        const JsonFields fields{{u"zeta"_s, u"ç\"\\"_s},
                                {u"alpha"_s, qint64(9007199254740993)},
                                {u"mid"_s, QJsonValue(QJsonValue::Null)},
                                {u"flag"_s, false},
                                {u"gone"_s, QJsonValue()}};
        QCOMPARE(toJsonText(fields),
                 QByteArray("{\"zeta\":\"ç\\\"\\\\\",\"alpha\":9007199254740993,"
                            "\"mid\":null,\"flag\":false,\"gone\":null}"));
        QCOMPARE(toJsonText({}), QByteArray("{}"));
    }

    void bodyTextFollowsTheCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        const QByteArray utf8 = u"Şifre hatalı"_s.toUtf8();
        QTest::addRow("json without charset is UTF-8")
            << QByteArray("application/json") << utf8 << u"Şifre hatalı"_s;
        QTest::addRow("json, letter case and blanks")
            << QByteArray(" Application/JSON ") << utf8 << u"Şifre hatalı"_s;
        QTest::addRow("declared UTF-8")
            << QByteArray("text/html; charset=UTF-8") << utf8 << u"Şifre hatalı"_s;
        QTest::addRow("declared in quotes")
            << QByteArray("text/plain; charset=\"utf-8\"") << utf8 << u"Şifre hatalı"_s;
        QTest::addRow("declared Latin-1 on json")
            << QByteArray("application/json; charset=iso-8859-1") << QByteArray("\xe7\xf6z")
            << u"çöz"_s;
        QTest::addRow("html without charset is Latin-1")
            << QByteArray("text/html") << utf8 << QString::fromLatin1(utf8);
        QTest::addRow("no content type is Latin-1") << QByteArray() << QByteArray("\xfc") << u"ü"_s;
        QTest::addRow("unknown charset is Latin-1")
            << QByteArray("text/plain; charset=x-unknown") << QByteArray("\xfc") << u"ü"_s;
    }

    void bodyTextFollowsTheCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE((BackendResponse{200, body, contentType}.text()), text);
    }
};

QTEST_APPLESS_MAIN(TestAccountRules)
#include "tst_accountrules.moc"
