// The admin panel over real HTTP: the cookie session and its attributes, the initial password
// asked for first, CSRF refusals on every form, the user actions and their effect on the API,
// escaping, notices that only the panel's own actions give, lifting a sign-in lock, the usage
// page with its failures as pages, the first password only from this machine, sign-out and
// expiry. (panel_browser.py drives it in chromium.)
#include "html.h"
#include "serverclient.h"
#include "serverfixture.h"
#include "servertestmain.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Builds an application/x-www-form-urlencoded body with each name and value percent-encoded and
// the pairs kept in their given order. For example, {{"a","x y"},{"b","1"}} gives "a=x%20y&b=1",
// and an empty list gives an empty body.
QByteArray form(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // The '&' goes only between pairs, so the body never starts with a separator.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Finds the hidden _csrf input that a panel page carries and returns its value. Only exactly 64
// lowercase hex digits match. When the page has no such input, the failed match gives an empty
// string.
QString csrfOf(const ApiReply &reply)
{
    // The pattern needs the attributes in exactly this order and quoting, so a change to how the
    // form is rendered makes this return empty.
    const auto match = QRegularExpression(u"name=\"_csrf\" value=\"([0-9a-f]{64})\""_qs)
                           .match(QString::fromUtf8(reply.body));
    return match.captured(1);
}

// The cookie a Set-Cookie header of the reply gives, with its attributes.
QString setCookie(const ApiReply &reply, const QString &name)
{
    // Header names are compared without regard to case. The first cookie line of that name is
    // returned, and an empty string means the reply set no such cookie.
    for (const auto &[header, value] : reply.headers) {
        if (header.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        // QNetworkReply joins several Set-Cookie headers with new lines.
        for (const QByteArray &line : value.split('\n')) {
            // The prefix includes '=', so a cookie whose name only begins with the wanted name
            // does not match.
            if (line.startsWith(name.toLatin1() + '='))
                return QString::fromLatin1(line);
        }
    }
    return {};
}

// Takes the text before the first ';' and then everything after the first '='. For example,
// "zv_panel=abc.def; Path=/admin" gives "abc.def", and a value that itself holds '=' is kept
// whole. Empty input gives empty output.
QString cookieValue(const QString &setCookieLine)
{
    return setCookieLine.section(u';', 0, 0).section(u'=', 1);
}

}  // namespace

// Each test function gets a fresh server from init(). m_session and m_csrf carry a browser's panel
// state from one helper call to the next within a test.
class TestServerPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> m_fixture;
    // Built from the fixture's origin, so it is only usable between init() and cleanup(), or after
    // a test replaces both.
    std::unique_ptr<ServerClient> m_client;
    QString m_session;  // the zv_panel cookie
    // The token post() appends by default. It is empty until a test reads it from a signed-in
    // page.
    QString m_csrf;

    // Dereferences without a check, so calling it before init() has made a client is undefined.
    ServerClient &client() { return *m_client; }

    // The session cookie is sent only once a sign-in has set one, so a request before that looks
    // like a browser with no session.
    ApiReply get(const QString &path)
    {
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!m_session.isEmpty())
            headers.append({"Cookie", "zv_panel=" + m_session.toLatin1()});
        return client().send("GET", path, {}, headers);
    }

    // fields is taken by value, so appending _csrf leaves the caller's list untouched. withCsrf =
    // false lets a test send its own token or none at all.
    ApiReply post(const QString &path, QList<std::pair<QString, QString>> fields,
                  bool withCsrf = true)
    {
        // The stored m_csrf is appended even when it is empty, which the server sees as a present
        // but empty token.
        if (withCsrf)
            fields.append({u"_csrf"_qs, m_csrf});
        QList<std::pair<QByteArray, QByteArray>> headers = {
            {"Content-Type", "application/x-www-form-urlencoded"}};
        if (!m_session.isEmpty())
            headers.append({"Cookie", "zv_panel=" + m_session.toLatin1()});
        return client().send("POST", path, form(fields), headers);
    }

    // Signs in through the form; returns the answer to the form's post.
    ApiReply signIn(const QString &username, const QString &password,
                    const QList<std::pair<QByteArray, QByteArray>> &extraHeaders = {})
    {
        // The login page both sets the zv_login cookie and embeds a CSRF token. The post must
        // carry both; signInFormNeedsItsCookie shows a 403 without the cookie.
        const ApiReply page = client().send("GET", u"/admin/login"_qs, {}, extraHeaders);
        const QString loginCookie = cookieValue(setCookie(page, u"zv_login"_qs));
        // Extra headers go on both the page request and the post, so a forwarded address applies
        // to the whole sign-in.
        const ApiReply answer =
            client().send("POST", u"/admin/login"_qs,
                          form({{u"username"_qs, username},
                                {u"password"_qs, password},
                                {u"_csrf"_qs, csrfOf(page)}}),
                          QList<std::pair<QByteArray, QByteArray>>{
                              {"Content-Type", "application/x-www-form-urlencoded"},
                              {"Cookie", "zv_login=" + loginCookie.toLatin1()}} +
                              extraHeaders);
        // This is overwritten even when the answer sets no zv_panel cookie, so a refused sign-in
        // leaves m_session empty. Several tests check for exactly that.
        m_session = cookieValue(setCookie(answer, u"zv_panel"_qs));
        return answer;
    }

    // The page an action's redirect leads to, with the notice cookie the action set.
    ApiReply follow(const ApiReply &redirect)
    {
        // Rebuilds the cookies a browser would send after the redirect: the session, plus the
        // notice only when the action set one.
        QByteArray cookies = "zv_panel=" + m_session.toLatin1();
        const QString notice = cookieValue(setCookie(redirect, u"zv_notice"_qs));
        if (!notice.isEmpty())
            cookies += "; zv_notice=" + notice.toLatin1();
        // The Location header is used verbatim as the request path, so it must be a path on the
        // same origin.
        return client().send("GET", QString::fromLatin1(redirect.header("Location")), {},
                             {{"Cookie", cookies}});
    }

    // A signed-in administrator whose initial password has been changed.
    void signInAsAdmin()
    {
        // The first sign-in uses the fixture's initial administrator password, and every other
        // page redirects to the password form until it is changed. That is why the first token
        // comes from /admin/password.
        QCOMPARE(signIn(u"admin"_qs, u"kumru"_qs).status, 303);
        m_csrf = csrfOf(get(u"/admin/password"_qs));
        const ApiReply changed =
            post(u"/admin/password"_qs, {{u"current"_qs, u"kumru"_qs},
                                         {u"new"_qs, u"yonetici-parola"_qs},
                                         {u"repeat"_qs, u"yonetici-parola"_qs}});
        // 303 means the change took effect. A 400 here would leave the administrator still forced
        // onto the password page.
        QCOMPARE(changed.status, 303);
        // The token for the later posts is read from the users page, which is reachable only now
        // that the password has changed.
        m_csrf = csrfOf(get(u"/admin/users"_qs));
        QVERIFY(!m_csrf.isEmpty());
    }

private Q_SLOTS:
    // Each test starts a new server, so users, locks, sessions and clock changes never leak
    // between tests.
    void init()
    {
        m_fixture = std::make_unique<ServerFixture>(ServerFixture::backendFromEnvironment());
        // With a PostgreSQL backend the test is skipped when the database cannot be reached. Any
        // other start failure fails the test.
        if (!m_fixture->start()) {
            if (m_fixture->postgresqlMissing())
                QSKIP(qPrintable(m_fixture->errorString()));
            QFAIL(qPrintable(m_fixture->errorString()));
        }
        m_client = std::make_unique<ServerClient>(m_fixture->origin());
        // The members outlive each test function, so the state from the previous test is cleared
        // here.
        m_session.clear();
        m_csrf.clear();
        // Adds the ordinary, non-admin user that many tests sign in with through the API.
        QVERIFY(m_fixture->addUser(u"ayse"_qs, u"ayse-parola"_qs));
    }

    // The client is released before the fixture that gave it its origin. The next init() then
    // starts from nothing.
    void cleanup()
    {
        m_client.reset();
        m_fixture.reset();
    }

    void initialPasswordComesFirst()
    {
        // Without any cookie, the panel home sends the browser to the sign-in form.
        const ApiReply home = get(u"/admin"_qs);
        QCOMPARE(home.status, 303);
        QCOMPARE(home.header("Location"), QByteArray("/admin/login"));

        const ApiReply page = client().send("GET", u"/admin/login"_qs);
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        QVERIFY(page.header("Content-Security-Policy").contains("default-src 'none'"));
        QCOMPARE(page.header("X-Frame-Options"), QByteArray("DENY"));
        const QString loginCookie = setCookie(page, u"zv_login"_qs);
        // The login cookie must be HttpOnly and SameSite=Strict.
        QVERIFY2(loginCookie.contains(u"; HttpOnly; SameSite=Strict"_qs), qPrintable(loginCookie));

        const ApiReply signedIn = signIn(u"admin"_qs, u"kumru"_qs);
        QCOMPARE(signedIn.status, 303);
        QCOMPARE(signedIn.header("Location"), QByteArray("/admin/password"));
        const QString session = setCookie(signedIn, u"zv_panel"_qs);
        // Max-Age=28800 is 8 × 3600 seconds, the eight-hour session that signOutAndExpiry steps
        // past with 8h + 1min.
        QVERIFY2(session.contains(u"; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=28800"_qs),
                 qPrintable(session));
        QVERIFY(!session.contains(u"Secure"_qs));  // plain HTTP on loopback

        // While the initial password is in use, every panel page, including the home, redirects to
        // the password form.
        for (const QString &path : {u"/admin/users"_qs, u"/admin/usage"_qs, u"/admin"_qs}) {
            const ApiReply redirected = get(path);
            QCOMPARE(redirected.status, 303);
            QCOMPARE(redirected.header("Location"), QByteArray("/admin/password"));
        }
        const ApiReply form = get(u"/admin/password"_qs);
        QVERIFY(QString::fromUtf8(form.body).contains(u"ilk şifreyi kullanıyor"_qs));
        m_csrf = csrfOf(form);

        // Three refusals, checked in turn: the new passwords differ, the current password is
        // wrong, and the new password is the initial one. Each gives 400 and changes nothing,
        // which is why the final post can still use the initial password as current.
        const QList<std::tuple<QString, QString, QString, QString>> refusals = {
            {u"kumru"_qs, u"yeni-parola-1"_qs, u"yeni-parola-2"_qs,
             u"Yeni şifreler birbiriyle aynı değil."_qs},
            {u"yanlis"_qs, u"yeni-parola-1"_qs, u"yeni-parola-1"_qs, u"Mevcut şifre hatalı."_qs},
            {u"kumru"_qs, u"kumru"_qs, u"kumru"_qs,
             u"Yeni şifre ilk kurulum şifresinden farklı olmalı."_qs},
        };
        for (const auto &[current, fresh, repeat, message] : refusals) {
            const ApiReply refused =
                post(u"/admin/password"_qs,
                     {{u"current"_qs, current}, {u"new"_qs, fresh}, {u"repeat"_qs, repeat}});
            QCOMPARE(refused.status, 400);
            QVERIFY2(QString::fromUtf8(refused.body).contains(message), qPrintable(message));
        }
        const ApiReply changed = post(u"/admin/password"_qs, {{u"current"_qs, u"kumru"_qs},
                                                              {u"new"_qs, u"yeni-parola-1"_qs},
                                                              {u"repeat"_qs, u"yeni-parola-1"_qs}});
        QCOMPARE(changed.status, 303);
        QCOMPARE(changed.header("Location"), QByteArray("/admin/users"));
        // This panel session stays; the API takes the new password only.
        const ApiReply users = follow(changed);
        QCOMPARE(users.status, 200);
        QVERIFY(QString::fromUtf8(users.body).contains(u"Şifreniz değiştirildi."_qs));
        // The API refuses the old password once it has changed.
        QCOMPARE(client().login(u"admin"_qs, u"kumru"_qs).status, 401);
        QCOMPARE(client().login(u"admin"_qs, u"yeni-parola-1"_qs).status, 200);
    }

    void formsNeedTheirCsrfToken_data()
    {
        // Each of the seven paths is tried once with no token and once with a forged one, giving
        // fourteen rows.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");  // sent as _csrf; "none" sends none
        const QList<QString> paths = {u"/admin/users/disable"_qs,  u"/admin/users/revoke"_qs,
                                      u"/admin/users/password"_qs, u"/admin/users/add"_qs,
                                      u"/admin/users/unlock"_qs,   u"/admin/password"_qs,
                                      u"/admin/logout"_qs};
        for (const QString &path : paths) {
            QTest::addRow("%s without token", qPrintable(path)) << path << u"none"_qs;
            // A forged token of the right length, so it fails only because it is not the one the
            // server issued.
            QTest::addRow("%s with a forged token", qPrintable(path)) << path << QString(64, u'0');
        }
    }

    void formsNeedTheirCsrfToken()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        signInAsAdmin();
        const Tokens ayse = ServerClient::tokensOf(client().login(u"ayse"_qs, u"ayse-parola"_qs));
        // The fields cover every form's inputs at once, so on any path only the CSRF check could
        // refuse the post. Without that check the action would have run.
        QList<std::pair<QString, QString>> fields = {
            {u"user"_qs, u"ayse"_qs},         {u"username"_qs, u"yeni"_qs},
            {u"password"_qs, u"parola-x"_qs}, {u"current"_qs, u"yonetici-parola"_qs},
            {u"new"_qs, u"baska-parola"_qs},  {u"repeat"_qs, u"baska-parola"_qs},
            {u"confirm"_qs, u"yes"_qs}};
        if (token != u"none"_qs)
            fields.append({u"_csrf"_qs, token});
        const ApiReply refused = post(path, fields, false);
        QCOMPARE(refused.status, 403);
        QVERIFY(QString::fromUtf8(refused.body).contains(u"İstek doğrulanamadı"_qs));
        // Nothing happened: ayse's session lives, nobody was added, the session is still open.
        QCOMPARE(client().sendQuery(ayse.access).status, 202);
        QCOMPARE(client().login(u"ayse"_qs, u"ayse-parola"_qs).status, 200);
        QCOMPARE(client().login(u"yeni"_qs, u"parola-x"_qs).status, 401);
        QCOMPARE(get(u"/admin/users"_qs).status, 200);
    }

    void signInFormNeedsItsCookie()
    {
        // A valid CSRF token is taken, but the zv_login cookie the page set is left out of the
        // post.
        const ApiReply page = client().send("GET", u"/admin/login"_qs);
        const ApiReply refused =
            client().send("POST", u"/admin/login"_qs,
                          form({{u"username"_qs, u"admin"_qs},
                                {u"password"_qs, u"kumru"_qs},
                                {u"_csrf"_qs, csrfOf(page)}}),
                          {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(refused.status, 403);
        // A refused sign-in must not hand out a session cookie.
        QVERIFY(setCookie(refused, u"zv_panel"_qs).isEmpty());
    }

    void userActionsReachTheApi()
    {
        signInAsAdmin();
        // The display name carries non-ASCII letters, and the API login below must return it
        // intact.
        const ApiReply added = post(u"/admin/users/add"_qs, {{u"username"_qs, u"deniz"_qs},
                                                             {u"displayName"_qs, u"Deniz Şahin"_qs},
                                                             {u"email"_qs, u"deniz@example.org"_qs},
                                                             {u"role"_qs, u"user"_qs},
                                                             {u"password"_qs, u"deniz-parola"_qs}});
        QCOMPARE(added.status, 303);
        QCOMPARE(added.header("Location"), QByteArray("/admin/users"));
        QVERIFY(QString::fromUtf8(follow(added).body).contains(u"“deniz” kullanıcısı eklendi."_qs));
        const ApiReply signedIn = client().login(u"deniz"_qs, u"deniz-parola"_qs);
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(signedIn.json.value(u"user"_qs).toObject().value(u"displayName"_qs).toString(),
                 u"Deniz Şahin"_qs);

        // The same name in capitals is refused as a duplicate, so usernames compare without regard
        // to case. The re-shown form keeps the value that was typed.
        const ApiReply duplicate = post(
            u"/admin/users/add"_qs,
            {{u"username"_qs, u"DENIZ"_qs}, {u"role"_qs, u"user"_qs}, {u"password"_qs, u"x"_qs}});
        QCOMPARE(duplicate.status, 400);
        QVERIFY(QString::fromUtf8(duplicate.body).contains(u"zaten var"_qs));
        QVERIFY(QString::fromUtf8(duplicate.body).contains(u"value=\"DENIZ\""_qs));

        const Tokens tokens = ServerClient::tokensOf(signedIn);
        // Disabling asks first: the button's form leads to a question, and only its own
        // button, which sends the form again confirmed, acts.
        const ApiReply question = post(u"/admin/users/disable"_qs, {{u"user"_qs, u"deniz"_qs}});
        QCOMPARE(question.status, 200);
        const QString asked = QString::fromUtf8(question.body);
        QVERIFY(asked.contains(u"“deniz” devre dışı bırakılsın mı?"_qs));
        QVERIFY(asked.contains(u"name=\"confirm\" value=\"yes\""_qs));
        QVERIFY(asked.contains(u"href=\"/admin/users\">Vazgeç</a>"_qs));
        // After only the question, the user's access token still works, so the first post alone
        // disables nothing.
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(post(u"/admin/users/disable"_qs,
                      {{u"user"_qs, u"deniz"_qs}, {u"confirm"_qs, u"yes"_qs}})
                     .status,
                 303);
        // Disabling ends existing access at once (401) and refuses new sign-ins with 403 rather
        // than 401.
        QCOMPARE(client().sendQuery(tokens.access).status, 401);
        QCOMPARE(client().login(u"deniz"_qs, u"deniz-parola"_qs).status, 403);
        // Enabling needs no confirmation and acts on the first post.
        QCOMPARE(post(u"/admin/users/enable"_qs, {{u"user"_qs, u"deniz"_qs}}).status, 303);
        const Tokens again =
            ServerClient::tokensOf(client().login(u"deniz"_qs, u"deniz-parola"_qs));

        const ApiReply revokeQuestion =
            post(u"/admin/users/revoke"_qs, {{u"user"_qs, u"deniz"_qs}});
        QCOMPARE(revokeQuestion.status, 200);
        QVERIFY(QString::fromUtf8(revokeQuestion.body)
                    .contains(u"“deniz” kullanıcısının oturumları kapatılsın mı?"_qs));
        // As with disable, the revoke question alone leaves the session working.
        QCOMPARE(client().sendQuery(again.access).status, 202);
        const ApiReply revoked = post(u"/admin/users/revoke"_qs,
                                      {{u"user"_qs, u"deniz"_qs}, {u"confirm"_qs, u"yes"_qs}});
        QVERIFY(QString::fromUtf8(follow(revoked).body)
                    .contains(u"“deniz” kullanıcısının 1 oturumu kapatıldı."_qs));
        QCOMPARE(client().sendQuery(again.access).status, 401);

        // A reset asks for the new password twice, and its owner is to change it first.
        const ApiReply mismatch =
            post(u"/admin/users/password"_qs, {{u"user"_qs, u"deniz"_qs},
                                               {u"password"_qs, u"yeni-deniz"_qs},
                                               {u"repeat"_qs, u"yeni-denız"_qs}});
        QCOMPARE(mismatch.status, 400);
        QVERIFY(QString::fromUtf8(mismatch.body).contains(u"Şifreler birbiriyle aynı değil."_qs));
        // A refused reset must not set the password.
        QCOMPARE(client().login(u"deniz"_qs, u"yeni-deniz"_qs).status, 401);
        const ApiReply reset =
            post(u"/admin/users/password"_qs, {{u"user"_qs, u"deniz"_qs},
                                               {u"password"_qs, u"yeni-deniz"_qs},
                                               {u"repeat"_qs, u"yeni-deniz"_qs}});
        QCOMPARE(reset.status, 303);
        const QString afterReset = QString::fromUtf8(follow(reset).body);
        QVERIFY(afterReset.contains(u"İlk girişte yeni bir şifre belirlemesi istenecek."_qs));
        QVERIFY(afterReset.contains(u"Geçici şifre: ilk girişte değiştirilecek"_qs));
        // After the reset only the new password works, and the API login reports that it must be
        // changed.
        QCOMPARE(client().login(u"deniz"_qs, u"deniz-parola"_qs).status, 401);
        const ApiReply temporary = client().login(u"deniz"_qs, u"yeni-deniz"_qs);
        QCOMPARE(temporary.status, 200);
        QCOMPARE(temporary.json.value(u"mustChangePassword"_qs), QJsonValue(true));

        // An administrator cannot disable their own account from the panel.
        const ApiReply self = post(u"/admin/users/disable"_qs, {{u"user"_qs, u"admin"_qs}});
        QCOMPARE(self.status, 400);
        QVERIFY(QString::fromUtf8(self.body).contains(u"Kendi hesabınızı"_qs));
        // An unknown username is refused with 400, not a redirect.
        const ApiReply unknown = post(u"/admin/users/enable"_qs, {{u"user"_qs, u"yok"_qs}});
        QCOMPARE(unknown.status, 400);
    }

    void dataIsEscaped()
    {
        // The username and display name both carry markup, quotes and a '%' sequence, so every
        // rendering place is exercised.
        QVERIFY(m_fixture->addUser(u"x<b>"_qs, u"parola"_qs, u"user"_qs,
                                   u"<script>alert(1)</script> %1 \"q\""_qs, u"a@b.c"_qs));
        signInAsAdmin();
        const QString page = QString::fromUtf8(get(u"/admin/users"_qs).body);
        QVERIFY(!page.contains(u"<script>"_qs));
        QVERIFY(!page.contains(u"x<b>"_qs));
        // Even '%' must appear as a numeric character reference, with quotes as &quot;.
        QVERIFY(page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &#37;1 &quot;q&quot;"_qs));
        // The username also appears escaped inside an attribute value.
        QVERIFY(page.contains(u"value=\"x&lt;b&gt;\""_qs));
        const ApiReply added = post(u"/admin/users/add"_qs, {{u"username"_qs, u"<img>"_qs},
                                                             {u"role"_qs, u"user"_qs},
                                                             {u"password"_qs, u"parola"_qs}});
        QCOMPARE(added.status, 303);
        QVERIFY(QString::fromUtf8(follow(added).body)
                    .contains(u"“&lt;img&gt;” kullanıcısı eklendi."_qs));
    }

    void onlyActiveAdministratorsSignIn_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addRow("user") << u"ayse"_qs << u"ayse-parola"_qs << 403
                              << u"Bu panele yalnızca yöneticiler girebilir."_qs;
        QTest::addRow("wrong password")
            << u"admin"_qs << u"yanlis"_qs << 401 << u"Kullanıcı adı veya şifre hatalı."_qs;
        QTest::addRow("disabled admin")
            << u"eski"_qs << u"eski-parola"_qs << 403 << u"Hesabınız devre dışı bırakılmış."_qs;
    }

    void onlyActiveAdministratorsSignIn()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The disabled administrator is added for every row, but only the third row signs in with
        // it.
        QVERIFY(m_fixture->addUser(u"eski"_qs, u"eski-parola"_qs, u"admin"_qs));
        QVERIFY(m_fixture->setActive(u"eski"_qs, false));
        const ApiReply refused = signIn(user, password);
        QCOMPARE(refused.status, status);
        QVERIFY(QString::fromUtf8(refused.body).contains(message));
        // No refusal may leave a panel session behind.
        QVERIFY(m_session.isEmpty());
    }

    void panelSignInIsRateLimited()
    {
        // Five wrong passwords lock panel sign-in. The sixth attempt then gets 429 even with the
        // right password, with Retry-After 900 seconds (15 minutes).
        for (int i = 0; i < 5; ++i) QCOMPARE(signIn(u"admin"_qs, u"yanlis"_qs).status, 401);
        const ApiReply limited = signIn(u"admin"_qs, u"kumru"_qs);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.header("Retry-After"), QByteArray("900"));
    }

    void usagePage()
    {
        const Tokens tokens = ServerClient::tokensOf(client().login(u"ayse"_qs, u"ayse-parola"_qs));
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        // One of the two queries fails, so the page shows two queries and a 50.0% success rate.
        QCOMPARE(client()
                     .sendQuery(
                         tokens.access,
                         {{u"success"_qs, false},
                          {u"errorMessage"_qs,
                           u"TkgmApiException: Günlük TKGM sorgu limitiniz dolmuş görünüyor."_qs}})
                     .status,
                 202);
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        QCOMPARE(client()
                     .sendDownload(tokens.access, {{u"format"_qs, u"pdf"_qs},
                                                   {u"dxfFixed"_qs, false},
                                                   {u"nanFixed"_qs, QJsonValue::Null},
                                                   {u"coordsTransformed"_qs, QJsonValue::Null}})
                     .status,
                 202);
        signInAsAdmin();
        // An unknown days value is still served; the page then marks the 30-day range as current.
        for (const QString &days : {u"7"_qs, u"30"_qs, u"nonsense"_qs}) {
            const ApiReply reply = get(u"/admin/usage?days="_qs + days);
            QCOMPARE(reply.status, 200);
            const QString page = QString::fromUtf8(reply.body);
            QVERIFY(page.contains(u"<svg class=\"chart\""_qs));
            QVERIFY(page.contains(u"<div class=\"value\">2</div>"_qs));  // queries
            QVERIFY(page.contains(u"Başarı oranı %50,0"_qs));
            QVERIFY(page.contains(u"Tarayıcı modunda yapılan indirmeler sayılmaz"_qs));
            QVERIFY(page.contains(u"14 NaN değer, 96 koordinat"_qs));
            QVERIFY(page.contains(u"Günlük TKGM sorgu limitiniz dolmuş görünüyor."_qs));
            QVERIFY(page.contains(u"<td>DXF</td>"_qs) && page.contains(u"<td>PDF</td>"_qs));
            QVERIFY(page.contains(days == u"7"_qs ? u"aria-current=\"page\">Son 7 gün"_qs
                                                  : u"aria-current=\"page\">Son 30 gün"_qs));
        }
    }

    void frequentErrorsGroupByKind()
    {
        const Tokens tokens = ServerClient::tokensOf(client().login(u"ayse"_qs, u"ayse-parola"_qs));
        const QStringList errors = {
            u"İndirme hatası: HttpException: Sunucu hata kodu döndürdü: 503 — "
            "https://cbsapi.example.org/api/parsel/download/dxf/104213/101/5"_qs,
            u"İndirme hatası: HttpException: Sunucu hata kodu döndürdü: 503 — "
            "https://cbsapi.example.org/api/parsel/download/dxf/104213/2045/17"_qs,
            u"İndirme hatası: HttpException: Sunucu hata kodu döndürdü: 404 — "
            "https://cbsapi.example.org/api/parsel/download/pdf/99/1/1"_qs,
            u"İndirme hatası: TransferError: Sunucunun yanıtı yarıda kesildi: 52340 bayt "
            "bildirildi, 1024 bayt geldi."_qs,
            u"İndirme hatası: FileSystemException: Dosya kaydedilemedi: Disk dolu — "
            "/home/ayse/İndirilenler/tkgm-parsel-104213-101-5.dxf"_qs,
        };
        for (const QString &error : errors) {
            QCOMPARE(client()
                         .sendDownload(tokens.access, {{u"success"_qs, false},
                                                       {u"fileSize"_qs, QJsonValue::Null},
                                                       {u"dxfFixed"_qs, false},
                                                       {u"nanFixed"_qs, QJsonValue::Null},
                                                       {u"coordsTransformed"_qs, QJsonValue::Null},
                                                       {u"errorMessage"_qs, error}})
                         .status,
                     202);
        }
        signInAsAdmin();
        const QString page = QString::fromUtf8(get(u"/admin/usage"_qs).body);
        // Finds a grouped error row by its message cell and reads the first count cell after it.
        // It returns -1 when the kind is absent, and 0 if no count cell follows.
        const auto row = [&](const QString &kind) {
            const qsizetype at = page.indexOf(u"<td class=\"message\">"_qs + kind);
            if (at < 0)
                return -1;
            const auto count =
                QRegularExpression(u"<td class=\"num\">(\\d+)</td>"_qs).match(page, at);
            return count.captured(1).toInt();
        };
        // The three HttpException errors differ in status and URL, yet fold into one kind. Digits
        // become '#' and the URL is cut after the host, so the row counts 3.
        QCOMPARE(row(u"İndirme hatası: HttpException: Sunucu hata kodu döndürdü: # — "
                     "https://cbsapi.example.org/…"_qs),
                 3);
        QCOMPARE(row(u"İndirme hatası: TransferError: Sunucunun yanıtı yarıda kesildi: # bayt "
                     "bildirildi, # bayt geldi."_qs),
                 1);
        // The file path after the dash is cut to '…', so a disk-full error on any file joins this
        // kind.
        QCOMPARE(row(u"İndirme hatası: FileSystemException: Dosya kaydedilemedi: Disk dolu — …"_qs),
                 1);
        // One of the kind's own texts stands beside it.
        QVERIFY(
            page.contains(u"<div class=\"muted small\">Örnek: İndirme hatası: HttpException: "
                          "Sunucu hata kodu döndürdü: 404 — https://cbsapi.example.org/api/"
                          "parsel/download/pdf/99/1/1</div>"_qs));
    }

    void noticesCannotBeForged()
    {
        signInAsAdmin();
        // A link cannot make the page say that something was done.
        const QString forged =
            QString::fromUtf8(get(u"/admin/users?done=disabled&user=ayse"_qs).body);
        QVERIFY(!forged.contains(u"devre dışı bırakıldı"_qs));

        const ApiReply disabled = post(u"/admin/users/disable"_qs,
                                       {{u"user"_qs, u"ayse"_qs}, {u"confirm"_qs, u"yes"_qs}});
        QCOMPARE(disabled.status, 303);
        const QString notice = setCookie(disabled, u"zv_notice"_qs);
        QVERIFY2(notice.contains(u"; Path=/admin; HttpOnly; SameSite=Strict"_qs),
                 qPrintable(notice));
        const ApiReply shown = follow(disabled);
        QVERIFY(QString::fromUtf8(shown.body).contains(u"“ayse” devre dışı bırakıldı"_qs));
        // Shown once: the page clears the cookie.
        QVERIFY(setCookie(shown, u"zv_notice"_qs).contains(u"Max-Age=0"_qs));

        // Another session cannot show it, nor can a notice be written by hand.
        const QString value = cookieValue(notice);
        const QString first = m_session;
        QCOMPARE(signIn(u"admin"_qs, u"yonetici-parola"_qs).status, 303);
        QVERIFY(m_session != first);
        // Three cookies are tried under a new session. The first is the genuine cookie. The second
        // keeps the genuine first part but replaces the second with 64 zeros. The third is a
        // hand-built base64url first part paired with the genuine second part. None may show the
        // notice.
        for (const QString &cookie :
             {value, value.section(u'.', 0, 0) + u'.' + QString(64, u'0'),
              QString::fromLatin1(
                  QByteArray(R"(["disabled","ayse",-1])")
                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                  u'.' + value.section(u'.', 1)}) {
            const ApiReply page =
                client().send("GET", u"/admin/users"_qs, {},
                              {{"Cookie", "zv_panel=" + m_session.toLatin1() +
                                              "; zv_notice=" + cookie.toLatin1()}});
            QCOMPARE(page.status, 200);
            QVERIFY(!QString::fromUtf8(page.body).contains(u"devre dışı bırakıldı"_qs));
        }
    }

    void lockIsLiftedInThePanel()
    {
        for (int i = 0; i < 5; ++i) QCOMPARE(client().login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"ayse-parola"_qs).status, 429);
        signInAsAdmin();
        const QString page = QString::fromUtf8(get(u"/admin/users"_qs).body);
        QVERIFY(page.contains(u"Giriş kilitli"_qs));
        QVERIFY(page.contains(u"aria-label=\"ayse kullanıcısının giriş kilidini kaldır\""_qs));
        const ApiReply unlocked = post(u"/admin/users/unlock"_qs, {{u"user"_qs, u"ayse"_qs}});
        QCOMPARE(unlocked.status, 303);
        const QString after = QString::fromUtf8(follow(unlocked).body);
        QVERIFY(after.contains(u"“ayse” kullanıcısının giriş kilidi kaldırıldı."_qs));
        QVERIFY(!after.contains(u"Giriş kilitli"_qs));
        QCOMPARE(client().login(u"ayse"_qs, u"ayse-parola"_qs).status, 200);
    }

    void initialPasswordOnlyFromThisMachine()
    {
        ServerSettings settings = ServerFixture::testSettings();
        // With loopback trusted as a proxy, X-Forwarded-For from this test's own connection
        // decides which address the server sees.
        settings.trustedProxies = {u"127.0.0.1"_qs};
        // This replaces the fixture and client that init() made; the old server is destroyed with
        // the old fixture.
        m_fixture =
            std::make_unique<ServerFixture>(ServerFixture::backendFromEnvironment(), settings);
        QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
        m_client = std::make_unique<ServerClient>(m_fixture->origin());

        const ApiReply remote =
            signIn(u"admin"_qs, u"kumru"_qs, {{"X-Forwarded-For", "203.0.113.5"}});
        QCOMPARE(remote.status, 403);
        QVERIFY(QString::fromUtf8(remote.body)
                    .contains(u"yalnızca sunucunun kendisinden giriş yapılabilir"_qs));
        QVERIFY(m_session.isEmpty());
        // The same sign-in succeeds when the forwarded address is loopback.
        QCOMPARE(signIn(u"admin"_qs, u"kumru"_qs, {{"X-Forwarded-For", "127.0.0.1"}}).status, 303);
    }

    void usagePageSurvivesHugeFiguresAndFailsAsAPage()
    {
        const Tokens tokens = ServerClient::tokensOf(client().login(u"ayse"_qs, u"ayse-parola"_qs));
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        // Figures as a server without intake bounds may have stored them.
        QVERIFY(
            m_fixture->execute(u"UPDATE download_events SET nan_fixed = 4611686018427387904"_qs));
        signInAsAdmin();
        for (const QString &days : {u"7"_qs, u"30"_qs, u"90"_qs, u"365"_qs}) {
            const ApiReply reply = get(u"/admin/usage?days="_qs + days);
            QCOMPARE(reply.status, 200);
            // The sum does not fit 64 bits: the page shows the largest figure, never a
            // negative one.
            QVERIFY(
                QString::fromUtf8(reply.body)
                    .contains(Html::number(std::numeric_limits<qint64>::max()) + u" NaN değer"_qs));
        }
        // Without the table the usage query fails. The panel must still answer with an HTML error
        // page and status 500.
        QVERIFY(m_fixture->execute(u"DROP TABLE download_events"_qs));
        const ApiReply failed = get(u"/admin/usage"_qs);
        QCOMPARE(failed.status, 500);
        QVERIFY(failed.header("Content-Type").startsWith("text/html"));
        QVERIFY(QString::fromUtf8(failed.body).contains(u"Sunucu hatası"_qs));
    }

    void signOutAndExpiry()
    {
        signInAsAdmin();
        const QString session = m_session;
        const ApiReply out = post(u"/admin/logout"_qs, {});
        QCOMPARE(out.status, 303);
        // Sign-out expires the session cookie in the browser.
        QVERIFY(setCookie(out, u"zv_panel"_qs).contains(u"Max-Age=0"_qs));
        // The old session is no longer accepted, and panel pages redirect to sign-in again.
        QCOMPARE(get(u"/admin/users"_qs).header("Location"), QByteArray("/admin/login"));

        QCOMPARE(signIn(u"admin"_qs, u"yonetici-parola"_qs).status, 303);
        QCOMPARE(get(u"/admin/users"_qs).status, 200);
        // The test keeps sending the cookie after the clock passes eight hours, so the redirect
        // shows the server itself enforces expiry, not only the cookie's Max-Age.
        m_fixture->clock().advance(8h + 1min);
        QCOMPARE(get(u"/admin/users"_qs).header("Location"), QByteArray("/admin/login"));
    }
};

ZEMVISTA_SERVER_TEST_MAIN(TestServerPanel)
#include "tst_serverpanel.moc"
