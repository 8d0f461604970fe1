/*
 * Serves the browser administration pages under /admin. handle catches failures; serve answers the
 * style sheet and the sign-in form and resolves the session cookie; route checks the form token
 * and sends each path to a page or an action. Actions call AccountService, AuthService or
 * UsageService, then either redirect to the users page with a short-lived signed cookie carrying
 * the result, or show a page again with status 400 and the error. Three cookies take part: the
 * sign-in form token, the panel session token and the notice. Every POST after sign-in must carry
 * a form token derived from the session token, and an administrator who must change the password
 * is held on the password page.
 */
#include "adminpanel.h"

#include "accountservice.h"
#include "authservice.h"
#include "crypto.h"
#include "serverlog.h"
#include "usageservice.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

using PanelPages::Notice;

namespace {

// No script runs in the panel, nothing loads from elsewhere, no other site may frame it.
ServerResponse withPanelHeaders(ServerResponse response)
{
    response
        .withHeader("Content-Security-Policy",
                    "default-src 'none'; style-src 'self'; img-src 'self' data:; "
                    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'")
        .withHeader("X-Content-Type-Options", "nosniff")
        .withHeader("X-Frame-Options", "DENY")
        .withHeader("Referrer-Policy", "no-referrer");
    return response;
}

// Builds one Set-Cookie value scoped to /admin, hidden from scripts and not sent on requests from
// other sites. Max-Age 0 clears a cookie, and Secure is added only when the request itself was
// secure. The value is converted to Latin-1, so callers pass tokens or base64 text.
QByteArray cookie(const char *name, const QString &value, qint64 maxAgeSeconds, bool secure)
{
    QByteArray text =
        QByteArray(name) + '=' + value.toLatin1() +
        "; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=" + QByteArray::number(maxAgeSeconds);
    if (secure)
        text += "; Secure";
    return text;
}

// '+' becomes a space before percent-decoding, so "a+b%2Bc" reads as "a b+c". For a repeated key
// the last value wins, as insert replaces the earlier one.
QHash<QString, QString> formFields(const QByteArray &body)
{
    QByteArray text = body;
    text.replace('+', ' ');
    const QUrlQuery query(QString::fromLatin1(text));
    QHash<QString, QString> fields;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) fields.insert(key, value);
    return fields;
}

QString quoted(const QString &name)
{
    return u"“"_qs + name + u"”"_qs;
}

// Page text for each problem. The limits 64, 1024 and 200 are written into the messages; only the
// minimum length comes from the caller. The return after the switch answers any value no case
// names.
QString problemText(AccountProblem problem, const QString &username, int minLength)
{
    switch (problem) {
        case AccountProblem::InvalidUsername:
            return u"Kullanıcı adı 1 ile 64 karakter arasında olmalı; boşluk ve denetim karakteri "
                   "içeremez."_qs;
        case AccountProblem::UsernameTaken:
            return u"%1 adında bir kullanıcı zaten var."_qs.arg(quoted(username));
        case AccountProblem::NoSuchUser:
            return u"%1 adında bir kullanıcı yok."_qs.arg(quoted(username));
        case AccountProblem::PasswordTooShort:
            return u"Şifre en az %1 karakter olmalı."_qs.arg(minLength);
        case AccountProblem::PasswordTooLong:
            return u"Şifre en çok 1024 karakter olabilir."_qs;
        case AccountProblem::PasswordIsInitial:
            return u"Yeni şifre ilk kurulum şifresinden farklı olmalı."_qs;
        case AccountProblem::PasswordUnchanged:
            return u"Yeni şifre mevcut şifreden farklı olmalı."_qs;
        case AccountProblem::InvalidRole:
            return u"Rol “admin” ya da “user” olmalı."_qs;
        case AccountProblem::InvalidEmail:
            return u"E-posta adresi geçersiz."_qs;
        case AccountProblem::InvalidDisplayName:
            return u"Ad soyad en çok 200 karakter olabilir ve denetim karakteri içeremez."_qs;
    }
    return u"Geçersiz giriş."_qs;
}

// What a finished action tells on the page its redirect leads to.
struct Done
{
    QString what;  // "added", "disabled", …
    QString user;
    // Stays -1 unless the action reports a count of ended sessions.
    int count = -1;
};

// An unknown what gives no notice, so even a correctly signed cookie with another word shows
// nothing.
std::optional<Notice> noticeOf(const Done &done)
{
    const QString user = quoted(done.user);
    QString text;
    if (done.what == u"added"_qs)
        text = u"%1 kullanıcısı eklendi."_qs.arg(user);
    else if (done.what == u"disabled"_qs)
        text = u"%1 devre dışı bırakıldı; açık oturumları kapatıldı."_qs.arg(user);
    else if (done.what == u"enabled"_qs)
        text = u"%1 etkinleştirildi."_qs.arg(user);
    else if (done.what == u"revoked"_qs)
        text = u"%1 kullanıcısının %2 oturumu kapatıldı."_qs.arg(user, QString::number(done.count));
    else if (done.what == u"password"_qs)
        text = u"%1 kullanıcısının şifresi değiştirildi; açık oturumları kapatıldı."_qs.arg(user);
    else if (done.what == u"reset"_qs)
        text =
            u"%1 kullanıcısının şifresi sıfırlandı; açık oturumları kapatıldı. İlk girişte "
            "yeni bir şifre belirlemesi istenecek."_qs.arg(user);
    else if (done.what == u"unlocked"_qs)
        text = u"%1 kullanıcısının giriş kilidi kaldırıldı."_qs.arg(user);
    else if (done.what == u"own-password"_qs)
        text = u"Şifreniz değiştirildi."_qs;
    else
        return std::nullopt;
    return Notice{Notice::Kind::Success, text};
}

// The notice travels to the next page in a cookie signed with the panel session's token: a
// link cannot forge one, another session cannot show it, and it is cleared once shown.
QString noticeCookieValue(const Done &done, const QString &sessionToken)
{
    // The compact JSON array [what, user, count], e.g. ["revoked","ayşe",2], in unpadded
    // base64url, which has no '.', so the first dot of the value always separates payload from
    // MAC.
    const QByteArray payload =
        QJsonDocument(QJsonArray{done.what, done.user, done.count})
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The MAC is keyed by the session token and covers "notice " plus the payload, so it differs
    // from a MAC over the bare payload.
    return QString::fromLatin1(payload) + u'.' + Crypto::mac(sessionToken, "notice " + payload);
}

std::optional<Done> noticeFromCookie(const QString &value, const QString &sessionToken)
{
    const qsizetype dot = value.indexOf(u'.');
    // No dot, or a dot at the start leaving an empty payload, is rejected before any MAC is
    // computed.
    if (dot <= 0)
        return std::nullopt;
    const QByteArray payload = value.left(dot).toLatin1();
    const QByteArray mac = value.mid(dot + 1).toLatin1();
    // The payload is decoded only after the MAC matches; a cookie signed under another session's
    // token fails here.
    if (!Crypto::equal(mac, Crypto::mac(sessionToken, "notice " + payload).toLatin1()))
        return std::nullopt;
    const QJsonArray fields =
        QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding))
            .array();
    // Anything but a three-element array is refused; a count that is not a number reads as -1.
    if (fields.size() != 3)
        return std::nullopt;
    return Done{fields.at(0).toString(), fields.at(1).toString(), fields.at(2).toInt(-1)};
}

ServerResponse page(int status, const QByteArray &html)
{
    return withPanelHeaders(ServerResponse::html(status, html));
}

ServerResponse redirect(const QString &location)
{
    return withPanelHeaders(ServerResponse::redirect(location));
}

// The redirect after an action, to the users page with the action's notice.
ServerResponse finished(const Done &done, const QString &sessionToken, bool secure)
{
    return redirect(u"/admin/users"_qs)
        .withHeader("Set-Cookie", cookie(AdminPanel::noticeCookie,
                                         noticeCookieValue(done, sessionToken), 60, secure));
}

}  // namespace

AdminPanel::AdminPanel(AuthService &auth, AccountService &accounts, UsageService &usage,
                       qint64 refreshTokenTtlMs)
    : m_auth(auth), m_accounts(accounts), m_usage(usage), m_refreshTokenTtlMs(refreshTokenTtlMs)
{
}

QCoro::Task<ServerResponse> AdminPanel::handle(ServerRequest request)
{
    // A failure is answered as a page of the panel, not as the API's JSON.
    try {
        auto serving = serve(std::move(request));
        co_return co_await std::move(serving);
    } catch (const std::exception &error) {
        // The error text goes only to the log; the browser gets the generic 500 page below.
        qCWarning(lcServer).noquote() << "panel request failed:" << error.what();
    }
    co_return page(500, PanelPages::message(u"Sunucu hatası"_qs,
                                            u"Bu sayfa şu anda gösterilemiyor. Lütfen biraz "
                                            "sonra tekrar deneyin."_qs));
}

QCoro::Task<ServerResponse> AdminPanel::serve(ServerRequest request)
{
    const QString path = request.path;
    // The style sheet is answered before any session check, so the sign-in page can use it; it may
    // be cached for five minutes.
    if (path == u"/admin/style.css"_qs) {
        ServerResponse css;
        css.contentType = "text/css; charset=utf-8";
        css.body = PanelPages::styleSheet();
        css.withHeader("Cache-Control", "max-age=300");
        co_return withPanelHeaders(css);
    }
    if (path == u"/admin/login"_qs) {
        // POST goes to signIn, GET gets a fresh form, and any other method gets 405 with Allow.
        if (request.method == "POST") {
            auto signingIn = signIn(std::move(request));
            co_return co_await std::move(signingIn);
        }
        if (request.method != "GET")
            co_return page(405, PanelPages::message(u"İzin verilmeyen istek"_qs,
                                                    u"Bu adres bu isteği kabul etmiyor."_qs))
                .withHeader("Allow", "GET, POST");
        // A token of its own protects the sign-in form, before any session exists.
        const QString token = Crypto::randomToken();
        // The page carries derived(token, "login") and the cookie the token itself, for an hour;
        // signIn checks one against the other.
        co_return page(200, PanelPages::login(Crypto::derived(token, "login"), {}, {}))
            .withHeader("Set-Cookie", cookie(loginCookie, token, 3600, request.secure));
    }

    // No cookie, or a token panelIdentity does not accept, sends the browser to the sign-in page.
    const QString token = request.cookie(QLatin1String(sessionCookie));
    std::optional<PanelIdentity> identity;
    if (!token.isEmpty()) {
        auto lookup = m_auth.panelIdentity(token);
        identity = co_await std::move(lookup);
    }
    if (!identity)
        co_return redirect(u"/admin/login"_qs);
    // The form token is derived from the session token, not stored, so it changes with every
    // session.
    Session session{*identity, token, Crypto::derived(token, "csrf")};
    auto routing = route(std::move(request), std::move(session));
    co_return co_await std::move(routing);
}

QCoro::Task<ServerResponse> AdminPanel::route(ServerRequest request, Session session)
{
    const QString path = request.path;
    const bool post = request.method == "POST";
    Fields fields;
    if (post) {
        fields = formFields(request.body);
        // Every POST, logout included, must carry _csrf equal to the session's value before
        // anything else runs.
        if (!Crypto::equal(fields.value(u"_csrf"_qs).toLatin1(), session.csrf.toLatin1())) {
            co_return page(403, PanelPages::message(
                                    u"İstek doğrulanamadı"_qs,
                                    u"Bu form yönetim panelinin kendi sayfasından gönderilmedi "
                                    "ya da süresi doldu. Sayfayı yenileyip tekrar deneyin."_qs));
        }
    } else if (request.method != "GET") {
        co_return page(405, PanelPages::message(u"İzin verilmeyen istek"_qs,
                                                u"Bu adres bu isteği kabul etmiyor."_qs));
    }

    // Sign-out is handled before the must-change redirect below, so an administrator held on the
    // password page can still leave; the session cookie is cleared with Max-Age 0.
    if (post && path == u"/admin/logout"_qs) {
        auto signingOut = m_auth.panelSignOut(session.token, request.clientAddress);
        co_await std::move(signingOut);
        co_return redirect(u"/admin/login"_qs)
            .withHeader("Set-Cookie", cookie(sessionCookie, QString(), 0, request.secure));
    }
    const UserRecord &admin = session.identity.user;
    // The password page is handled before that redirect, or an administrator who must change the
    // password would be redirected to it again and again.
    if (path == u"/admin/password"_qs) {
        if (post) {
            auto changing = changeOwnPassword(std::move(request), std::move(session), fields);
            co_return co_await std::move(changing);
        }
        const PanelPages::Frame frame{u"Şifremi değiştir"_qs, u"password"_qs, session.csrf,
                                      admin.username, !admin.mustChangePassword()};
        co_return page(
            200, PanelPages::password(frame, admin.passwordState, m_accounts.passwordMinLength(),
                                      m_accounts.passwordRules(true), {}));
    }
    if (admin.mustChangePassword())
        co_return redirect(u"/admin/password"_qs);

    if (!post && (path == u"/admin"_qs || path == u"/admin/"_qs))
        co_return redirect(u"/admin/users"_qs);
    if (!post && path == u"/admin/users"_qs) {
        QList<Notice> notices;
        // The notice cookie is cleared whenever one was sent, even one that fails the check or
        // names no notice, so a stale cookie shows nothing and goes away.
        const QString flash = request.cookie(QLatin1String(noticeCookie));
        if (const auto done = noticeFromCookie(flash, session.token)) {
            if (const auto notice = noticeOf(*done))
                notices.append(*notice);
        }
        auto showing = usersPage(std::move(session), 200, notices, {});
        ServerResponse shown = co_await std::move(showing);
        if (!flash.isEmpty())
            shown.withHeader("Set-Cookie", cookie(noticeCookie, QString(), 0, request.secure));
        co_return shown;
    }
    if (post && path == u"/admin/users/add"_qs) {
        auto adding = addUser(std::move(request), std::move(session), fields);
        co_return co_await std::move(adding);
    }
    if (post && path.startsWith(u"/admin/users/"_qs)) {
        // "/admin/users/" is 13 characters, so "/admin/users/revoke" yields "revoke"; other words
        // fall through to the 404 page.
        const QString action = path.mid(13);
        if (action == u"disable"_qs || action == u"enable"_qs || action == u"revoke"_qs ||
            action == u"password"_qs || action == u"unlock"_qs) {
            auto acting = userAction(std::move(request), std::move(session), action, fields);
            co_return co_await std::move(acting);
        }
    }
    if (!post && path == u"/admin/usage"_qs) {
        // Any other value, including a missing or non-numeric one that toInt makes 0, becomes 30.
        int days = request.query.queryItemValue(u"days"_qs).toInt();
        if (days != 7 && days != 90 && days != 365)
            days = 30;
        auto reporting = m_usage.report(days);
        const UsageReport report = co_await std::move(reporting);
        // The local day number of the report's start: with from at 172,800,000 ms and an offset of
        // 10,800,000 ms (three hours), (172,800,000 + 10,800,000) / 86,400,000 = 2.
        const qint64 firstDay = (report.from + report.utcOffsetMs) / (24 * 3600 * 1000LL);
        const PanelPages::Frame frame{u"Kullanım"_qs, u"usage"_qs, session.csrf, admin.username};
        co_return page(200, PanelPages::usage(frame, report, days, firstDay));
    }
    co_return page(404, PanelPages::message(u"Sayfa bulunamadı"_qs,
                                            u"Yönetim panelinde böyle bir sayfa yok."_qs));
}

// Every answer carries a new form token, in the cookie and derived in the page, so a refused form
// can be sent again as shown. The form token is checked against the login cookie before any
// credentials are tried.
QCoro::Task<ServerResponse> AdminPanel::signIn(ServerRequest request)
{
    const Fields fields = formFields(request.body);
    const QString username = fields.value(u"username"_qs);
    const QString loginToken = request.cookie(QLatin1String(loginCookie));
    // A fresh form token for the answer, whatever happens.
    const QString nextToken = Crypto::randomToken();
    const auto refuse = [&](int status, const QString &text) {
        return page(status, PanelPages::login(Crypto::derived(nextToken, "login"), username,
                                              {Notice{Notice::Kind::Error, text}}))
            .withHeader("Set-Cookie", cookie(loginCookie, nextToken, 3600, request.secure));
    };
    // An empty login cookie is refused outright, so a form posted without one never matches.
    if (loginToken.isEmpty() || !Crypto::equal(fields.value(u"_csrf"_qs).toLatin1(),
                                               Crypto::derived(loginToken, "login").toLatin1())) {
        co_return refuse(403,
                         u"Giriş formunun süresi dolmuş ya da tarayıcınız çerezleri "
                         "engelliyor. Lütfen tekrar deneyin."_qs);
    }
    auto signingIn =
        m_auth.panelSignIn(username, fields.value(u"password"_qs), request.clientAddress);
    const PanelSignIn result = co_await std::move(signingIn);
    switch (result.refusal) {
        case AuthRefusal::None:
            break;
        case AuthRefusal::RateLimited:
            // Minutes round up: 61 seconds show as 2, 60 as 1; Retry-After keeps the exact
            // seconds.
            co_return refuse(429,
                             u"Çok fazla başarısız giriş denemesi yapıldı. Lütfen %1 dakika "
                             "sonra tekrar deneyin."_qs.arg((result.retryAfterSeconds + 59) / 60))
                .withHeader("Retry-After", QByteArray::number(result.retryAfterSeconds));
        case AuthRefusal::Busy:
            co_return refuse(503,
                             u"Sunucu şu anda çok yoğun. Lütfen birkaç saniye sonra tekrar "
                             "deneyin."_qs)
                .withHeader("Retry-After", QByteArray::number(result.retryAfterSeconds));
        case AuthRefusal::LoopbackOnly:
            co_return refuse(403,
                             u"İlk kurulum şifresiyle yalnızca sunucunun kendisinden giriş "
                             "yapılabilir. Önce şifreyi sunucuda değiştirin."_qs);
        case AuthRefusal::Inactive:
            co_return refuse(403, u"Hesabınız devre dışı bırakılmış."_qs);
        case AuthRefusal::NotAdmin:
            co_return refuse(403, u"Bu panele yalnızca yöneticiler girebilir."_qs);
        // Every other refusal gets the same 401 message.
        default:
            co_return refuse(401, u"Kullanıcı adı veya şifre hatalı."_qs);
    }
    // The session cookie lasts as long as the policy's panel session, in whole seconds; the login
    // cookie is cleared.
    const qint64 maxAge = m_auth.policy().panelSessionTtlMs / 1000;
    co_return redirect(result.user.mustChangePassword() ? u"/admin/password"_qs
                                                        : u"/admin/users"_qs)
        .withHeader("Set-Cookie", cookie(sessionCookie, result.cookieToken, maxAge, request.secure))
        .withHeader("Set-Cookie", cookie(loginCookie, QString(), 0, request.secure));
}

// A user is marked locked when its folded key is among the locked names. status lets error paths
// show this page with 400, and the signed-in administrator's id goes to the page as well.
QCoro::Task<ServerResponse> AdminPanel::usersPage(Session session, int status,
                                                  QList<Notice> notices,
                                                  PanelPages::NewUserForm form)
{
    auto listing = m_accounts.listUsers(m_refreshTokenTtlMs);
    const QList<UserSummary> users = co_await std::move(listing);
    auto locking = m_auth.lockedNames();
    const QStringList lockedKeys = co_await std::move(locking);
    QSet<qint64> locked;
    for (const UserSummary &summary : users) {
        if (lockedKeys.contains(AccountService::usernameKey(summary.user.username)))
            locked.insert(summary.user.id);
    }
    const PanelPages::Frame frame{u"Kullanıcılar"_qs, u"users"_qs, session.csrf,
                                  session.identity.user.username};
    co_return page(status, PanelPages::users(frame, users, locked, session.identity.user.id,
                                             m_accounts.passwordMinLength(),
                                             m_accounts.passwordRules(), form, notices));
}

// Only the user name is trimmed here; addUser normalises the display name and e-mail itself. A
// missing role field means user. On failure the form is filled again with what was sent, except
// the password, under status 400.
QCoro::Task<ServerResponse> AdminPanel::addUser(ServerRequest request, Session session,
                                                Fields fields)
{
    NewUser user;
    user.username = fields.value(u"username"_qs).trimmed();
    user.displayName = fields.value(u"displayName"_qs);
    user.email = fields.value(u"email"_qs);
    user.role = fields.value(u"role"_qs, Role::user);
    user.password = fields.value(u"password"_qs);
    const Actor actor{u"panel"_qs, session.identity.user.username, request.clientAddress};
    auto adding = m_accounts.addUser(user, actor);
    const std::optional<AccountProblem> problem = co_await std::move(adding);
    if (!problem)
        co_return finished({u"added"_qs, user.username}, session.token, request.secure);
    const PanelPages::NewUserForm form{user.username, user.displayName, user.email, user.role};
    auto showing =
        usersPage(std::move(session), 400,
                  {Notice{Notice::Kind::Error,
                          problemText(*problem, user.username, m_accounts.passwordMinLength())}},
                  form);
    co_return co_await std::move(showing);
}

// self compares folded keys, so a name differing only in case from the signed-in administrator's
// counts as oneself.
QCoro::Task<ServerResponse> AdminPanel::userAction(ServerRequest request, Session session,
                                                   QString action, Fields fields)
{
    const QString username = fields.value(u"user"_qs);
    const Actor actor{u"panel"_qs, session.identity.user.username, request.clientAddress};
    std::optional<AccountProblem> problem;
    int revoked = -1;
    const bool self = AccountService::usernameKey(username) ==
                      AccountService::usernameKey(session.identity.user.username);
    // Disabling oneself is refused before any lookup, so the signed-in administrator never
    // disables their own account here.
    if (action == u"disable"_qs && self) {
        auto showing = usersPage(
            std::move(session), 400,
            {Notice{Notice::Kind::Error, u"Kendi hesabınızı devre dışı bırakamazsınız."_qs}}, {});
        co_return co_await std::move(showing);
    }
    // Disabling and ending sessions cut a user off at once: the button leads to a page that
    // asks first, whose own button sends the form again with the confirmation.
    if ((action == u"disable"_qs || action == u"revoke"_qs) &&
        fields.value(u"confirm"_qs) != u"yes"_qs) {
        // Without confirm=yes nothing changes; the user is looked up only to show the stored name
        // on the confirmation page.
        auto lookup = m_accounts.findUser(username);
        const std::optional<UserRecord> user = co_await std::move(lookup);
        if (!user) {
            auto showing = usersPage(
                std::move(session), 400,
                {Notice{Notice::Kind::Error, problemText(AccountProblem::NoSuchUser, username,
                                                         m_accounts.passwordMinLength())}},
                {});
            co_return co_await std::move(showing);
        }
        const PanelPages::Frame frame{
            action == u"disable"_qs ? u"Devre dışı bırak"_qs : u"Oturumları kapat"_qs, u"users"_qs,
            session.csrf, session.identity.user.username};
        co_return page(200, PanelPages::confirmation(frame, action, user->username));
    }
    // A password that differs from its repeat stops the action before any change.
    if (action == u"password"_qs && fields.value(u"password"_qs) != fields.value(u"repeat"_qs)) {
        auto showing =
            usersPage(std::move(session), 400,
                      {Notice{Notice::Kind::Error, u"Şifreler birbiriyle aynı değil."_qs}}, {});
        co_return co_await std::move(showing);
    }
    if (action == u"disable"_qs || action == u"enable"_qs) {
        auto changing = m_accounts.setActive(username, action == u"enable"_qs, actor);
        problem = co_await std::move(changing);
    } else if (action == u"unlock"_qs) {
        auto unlocking = m_accounts.unlock(username, actor);
        problem = co_await std::move(unlocking);
    } else if (action == u"revoke"_qs) {
        auto revoking = m_accounts.revokeSessions(username, actor);
        const std::variant<int, AccountProblem> result = co_await std::move(revoking);
        if (const auto *count = std::get_if<int>(&result))
            revoked = *count;
        else
            problem = std::get<AccountProblem>(result);
    } else {
        // A reset password is the administrator's: its owner chooses a new one at the next
        // sign-in. Resetting one's own keeps this panel session open and asks nothing more.
        PasswordChange change;
        if (self)
            change.keepPanelDigest = Crypto::digest(session.token);
        else
            change.after = PasswordState::Temporary;
        auto setting =
            m_accounts.setPassword(username, fields.value(u"password"_qs), actor, change);
        problem = co_await std::move(setting);
    }
    if (problem) {
        auto showing =
            usersPage(std::move(session), 400,
                      {Notice{Notice::Kind::Error,
                              problemText(*problem, username, m_accounts.passwordMinLength())}},
                      {});
        co_return co_await std::move(showing);
    }
    // For a password set, the notice word depends on whose it was: "password" for oneself, "reset"
    // for another user.
    const QString done = action == u"disable"_qs  ? u"disabled"_qs
                         : action == u"enable"_qs ? u"enabled"_qs
                         : action == u"revoke"_qs ? u"revoked"_qs
                         : action == u"unlock"_qs ? u"unlocked"_qs
                         : self                   ? u"password"_qs
                                                  : u"reset"_qs;
    // revoked is still -1 unless the action was revoke.
    co_return finished({done, username, revoked}, session.token, request.secure);
}

// Checks run cheapest first: that the new password matches its repeat, that it differs from the
// current one, then that the current one verifies, and only then the change, which keeps this
// panel session by its digest.
QCoro::Task<ServerResponse> AdminPanel::changeOwnPassword(ServerRequest request, Session session,
                                                          Fields fields)
{
    const UserRecord &admin = session.identity.user;
    const PanelPages::Frame frame{u"Şifremi değiştir"_qs, u"password"_qs, session.csrf,
                                  admin.username, !admin.mustChangePassword()};
    const auto refuse = [&](const QString &text) {
        return page(400, PanelPages::password(
                             frame, admin.passwordState, m_accounts.passwordMinLength(),
                             m_accounts.passwordRules(true), {Notice{Notice::Kind::Error, text}}));
    };
    const QString fresh = fields.value(u"new"_qs);
    if (fresh != fields.value(u"repeat"_qs))
        co_return refuse(u"Yeni şifreler birbiriyle aynı değil."_qs);
    // An unchanged password is refused here only when it also passes checkPassword; one that
    // breaks a rule goes on and, once the current password verifies, setPassword refuses it with
    // that rule's message.
    if (fresh == fields.value(u"current"_qs) && !m_accounts.checkPassword(fresh))
        co_return refuse(problemText(AccountProblem::PasswordUnchanged, admin.username,
                                     m_accounts.passwordMinLength()));
    auto checking = m_accounts.passwordMatches(admin.username, fields.value(u"current"_qs));
    const bool matches = co_await std::move(checking);
    if (!matches)
        co_return refuse(u"Mevcut şifre hatalı."_qs);
    const Actor actor{u"panel"_qs, admin.username, request.clientAddress};
    PasswordChange change;
    change.keepPanelDigest = Crypto::digest(session.token);
    auto setting = m_accounts.setPassword(admin.username, fresh, actor, change);
    const std::optional<AccountProblem> problem = co_await std::move(setting);
    if (problem)
        co_return refuse(problemText(*problem, admin.username, m_accounts.passwordMinLength()));
    // The notice names no user; the own-password text needs none.
    co_return finished({u"own-password"_qs, {}}, session.token, request.secure);
}
