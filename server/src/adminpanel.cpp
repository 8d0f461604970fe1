#include "adminpanel.h"

#include "accountservice.h"
#include "authservice.h"
#include "crypto.h"
#include "usageservice.h"

#include <QDateTime>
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

QByteArray cookie(const char *name, const QString &value, qint64 maxAgeSeconds, bool secure)
{
    QByteArray text =
        QByteArray(name) + '=' + value.toLatin1() +
        "; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=" + QByteArray::number(maxAgeSeconds);
    if (secure)
        text += "; Secure";
    return text;
}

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
        case AccountProblem::InvalidRole:
            return u"Rol “admin” ya da “user” olmalı."_qs;
        case AccountProblem::InvalidEmail:
            return u"E-posta adresi geçersiz."_qs;
        case AccountProblem::InvalidDisplayName:
            return u"Ad soyad en çok 200 karakter olabilir ve denetim karakteri içeremez."_qs;
    }
    return u"Geçersiz giriş."_qs;
}

// The message of a finished action, from the code its redirect carries.
std::optional<Notice> doneNotice(const QUrlQuery &query)
{
    const QString done = query.queryItemValue(u"done"_qs);
    const QString user = quoted(query.queryItemValue(u"user"_qs, QUrl::FullyDecoded));
    QString text;
    if (done == u"added"_qs)
        text = u"%1 kullanıcısı eklendi."_qs.arg(user);
    else if (done == u"disabled"_qs)
        text = u"%1 devre dışı bırakıldı; açık oturumları kapatıldı."_qs.arg(user);
    else if (done == u"enabled"_qs)
        text = u"%1 etkinleştirildi."_qs.arg(user);
    else if (done == u"revoked"_qs)
        text = u"%1 kullanıcısının %2 oturumu kapatıldı."_qs.arg(
            user, QString::number(query.queryItemValue(u"count"_qs).toInt()));
    else if (done == u"password"_qs)
        text = u"%1 kullanıcısının şifresi değiştirildi; açık oturumları kapatıldı."_qs.arg(user);
    else if (done == u"own-password"_qs)
        text = u"Şifreniz değiştirildi."_qs;
    else
        return std::nullopt;
    return Notice{Notice::Kind::Success, text};
}

QString redirectTo(const QString &done, const QString &user, int count = -1)
{
    QString location = u"/admin/users?done="_qs + done;
    if (!user.isEmpty())
        location += u"&user="_qs + QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (count >= 0)
        location += u"&count="_qs + QString::number(count);
    return location;
}

ServerResponse page(int status, const QByteArray &html)
{
    return withPanelHeaders(ServerResponse::html(status, html));
}

ServerResponse redirect(const QString &location)
{
    return withPanelHeaders(ServerResponse::redirect(location));
}

}  // namespace

AdminPanel::AdminPanel(AuthService &auth, AccountService &accounts, UsageService &usage,
                       qint64 refreshTokenTtlMs)
    : m_auth(auth), m_accounts(accounts), m_usage(usage), m_refreshTokenTtlMs(refreshTokenTtlMs)
{
}

QCoro::Task<ServerResponse> AdminPanel::handle(ServerRequest request)
{
    const QString path = request.path;
    if (path == u"/admin/style.css"_qs) {
        ServerResponse css;
        css.contentType = "text/css; charset=utf-8";
        css.body = PanelPages::styleSheet();
        css.withHeader("Cache-Control", "max-age=300");
        co_return withPanelHeaders(css);
    }
    if (path == u"/admin/login"_qs) {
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
        co_return page(200, PanelPages::login(Crypto::derived(token, "login"), {}, {}))
            .withHeader("Set-Cookie", cookie(loginCookie, token, 3600, request.secure));
    }

    const QString token = request.cookie(QLatin1String(sessionCookie));
    std::optional<PanelIdentity> identity;
    if (!token.isEmpty()) {
        auto lookup = m_auth.panelIdentity(token);
        identity = co_await std::move(lookup);
    }
    if (!identity)
        co_return redirect(u"/admin/login"_qs);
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

    if (post && path == u"/admin/logout"_qs) {
        auto signingOut = m_auth.panelSignOut(session.token, request.clientAddress);
        co_await std::move(signingOut);
        co_return redirect(u"/admin/login"_qs)
            .withHeader("Set-Cookie", cookie(sessionCookie, QString(), 0, request.secure));
    }
    const UserRecord &admin = session.identity.user;
    if (path == u"/admin/password"_qs) {
        if (post) {
            auto changing = changeOwnPassword(std::move(request), std::move(session), fields);
            co_return co_await std::move(changing);
        }
        const PanelPages::Frame frame{u"Şifremi değiştir"_qs, u"password"_qs, session.csrf,
                                      admin.username, !admin.mustChangePassword};
        co_return page(200, PanelPages::password(frame, admin.mustChangePassword,
                                                 m_accounts.passwordMinLength(), {}));
    }
    if (admin.mustChangePassword)
        co_return redirect(u"/admin/password"_qs);

    if (!post && (path == u"/admin"_qs || path == u"/admin/"_qs))
        co_return redirect(u"/admin/users"_qs);
    if (!post && path == u"/admin/users"_qs) {
        QList<Notice> notices;
        if (const auto notice = doneNotice(request.query))
            notices.append(*notice);
        auto showing = usersPage(std::move(session), 200, notices, {});
        co_return co_await std::move(showing);
    }
    if (post && path == u"/admin/users/add"_qs) {
        auto adding = addUser(std::move(request), std::move(session), fields);
        co_return co_await std::move(adding);
    }
    if (post && path.startsWith(u"/admin/users/"_qs)) {
        const QString action = path.mid(13);
        if (action == u"disable"_qs || action == u"enable"_qs || action == u"revoke"_qs ||
            action == u"password"_qs) {
            auto acting = userAction(std::move(request), std::move(session), action, fields);
            co_return co_await std::move(acting);
        }
    }
    if (!post && path == u"/admin/usage"_qs) {
        int days = request.query.queryItemValue(u"days"_qs).toInt();
        if (days != 7 && days != 90 && days != 365)
            days = 30;
        auto reporting = m_usage.report(days);
        const UsageReport report = co_await std::move(reporting);
        const qint64 firstDay = (report.from + report.utcOffsetMs) / (24 * 3600 * 1000LL);
        const PanelPages::Frame frame{u"Kullanım"_qs, u"usage"_qs, session.csrf, admin.username};
        co_return page(200, PanelPages::usage(frame, report, days, firstDay));
    }
    co_return page(404, PanelPages::message(u"Sayfa bulunamadı"_qs,
                                            u"Yönetim panelinde böyle bir sayfa yok."_qs));
}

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
            co_return refuse(429,
                             u"Çok fazla başarısız giriş denemesi yapıldı. Lütfen %1 dakika "
                             "sonra tekrar deneyin."_qs.arg((result.retryAfterSeconds + 59) / 60))
                .withHeader("Retry-After", QByteArray::number(result.retryAfterSeconds));
        case AuthRefusal::Inactive:
            co_return refuse(403, u"Hesabınız devre dışı bırakılmış."_qs);
        case AuthRefusal::NotAdmin:
            co_return refuse(403, u"Bu panele yalnızca yöneticiler girebilir."_qs);
        default:
            co_return refuse(401, u"Kullanıcı adı veya şifre hatalı."_qs);
    }
    const qint64 maxAge = m_auth.policy().panelSessionTtlMs / 1000;
    co_return redirect(result.user.mustChangePassword ? u"/admin/password"_qs : u"/admin/users"_qs)
        .withHeader("Set-Cookie", cookie(sessionCookie, result.cookieToken, maxAge, request.secure))
        .withHeader("Set-Cookie", cookie(loginCookie, QString(), 0, request.secure));
}

QCoro::Task<ServerResponse> AdminPanel::usersPage(Session session, int status,
                                                  QList<Notice> notices,
                                                  PanelPages::NewUserForm form)
{
    auto listing = m_accounts.listUsers(m_refreshTokenTtlMs);
    const QList<UserSummary> users = co_await std::move(listing);
    const PanelPages::Frame frame{u"Kullanıcılar"_qs, u"users"_qs, session.csrf,
                                  session.identity.user.username};
    co_return page(status, PanelPages::users(frame, users, session.identity.user.id,
                                             m_accounts.passwordMinLength(), form, notices));
}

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
        co_return redirect(redirectTo(u"added"_qs, user.username));
    const PanelPages::NewUserForm form{user.username, user.displayName, user.email, user.role};
    auto showing =
        usersPage(std::move(session), 400,
                  {Notice{Notice::Kind::Error,
                          problemText(*problem, user.username, m_accounts.passwordMinLength())}},
                  form);
    co_return co_await std::move(showing);
}

QCoro::Task<ServerResponse> AdminPanel::userAction(ServerRequest request, Session session,
                                                   QString action, Fields fields)
{
    const QString username = fields.value(u"user"_qs);
    const Actor actor{u"panel"_qs, session.identity.user.username, request.clientAddress};
    std::optional<AccountProblem> problem;
    int revoked = -1;
    const bool self = AccountService::usernameKey(username) ==
                      AccountService::usernameKey(session.identity.user.username);
    if (action == u"disable"_qs && self) {
        auto showing = usersPage(
            std::move(session), 400,
            {Notice{Notice::Kind::Error, u"Kendi hesabınızı devre dışı bırakamazsınız."_qs}}, {});
        co_return co_await std::move(showing);
    }
    if (action == u"disable"_qs || action == u"enable"_qs) {
        auto changing = m_accounts.setActive(username, action == u"enable"_qs, actor);
        problem = co_await std::move(changing);
    } else if (action == u"revoke"_qs) {
        auto revoking = m_accounts.revokeSessions(username, actor);
        const std::variant<int, AccountProblem> result = co_await std::move(revoking);
        if (const auto *count = std::get_if<int>(&result))
            revoked = *count;
        else
            problem = std::get<AccountProblem>(result);
    } else {
        // Resetting one's own password keeps this panel session open.
        const QString keep = self ? Crypto::digest(session.token) : QString();
        auto setting = m_accounts.setPassword(username, fields.value(u"password"_qs), actor, keep);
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
    const QString done = action == u"disable"_qs  ? u"disabled"_qs
                         : action == u"enable"_qs ? u"enabled"_qs
                         : action == u"revoke"_qs ? u"revoked"_qs
                                                  : u"password"_qs;
    co_return redirect(redirectTo(done, username, revoked));
}

QCoro::Task<ServerResponse> AdminPanel::changeOwnPassword(ServerRequest request, Session session,
                                                          Fields fields)
{
    const UserRecord &admin = session.identity.user;
    const PanelPages::Frame frame{u"Şifremi değiştir"_qs, u"password"_qs, session.csrf,
                                  admin.username, !admin.mustChangePassword};
    const auto refuse = [&](const QString &text) {
        return page(400, PanelPages::password(frame, admin.mustChangePassword,
                                              m_accounts.passwordMinLength(),
                                              {Notice{Notice::Kind::Error, text}}));
    };
    const QString fresh = fields.value(u"new"_qs);
    if (fresh != fields.value(u"repeat"_qs))
        co_return refuse(u"Yeni şifreler birbiriyle aynı değil."_qs);
    auto checking = m_accounts.passwordMatches(admin.username, fields.value(u"current"_qs));
    const bool matches = co_await std::move(checking);
    if (!matches)
        co_return refuse(u"Mevcut şifre hatalı."_qs);
    const Actor actor{u"panel"_qs, admin.username, request.clientAddress};
    auto setting =
        m_accounts.setPassword(admin.username, fresh, actor, Crypto::digest(session.token));
    const std::optional<AccountProblem> problem = co_await std::move(setting);
    if (problem)
        co_return refuse(problemText(*problem, admin.username, m_accounts.passwordMinLength()));
    co_return redirect(redirectTo(u"own-password"_qs, {}));
}
