// The admin panel under /admin: sign-in with a cookie session (HttpOnly, SameSite=Strict,
// Secure over TLS), a CSRF token in every form, the users page (add, disable, enable, reset a
// password, end sessions, lift a sign-in lock), the usage page and the administrator's own
// password. While the signed-in administrator still has the initial password, every page leads
// to the password form first. An action's notice reaches the next page in a cookie signed with
// the session's token, and every failure is answered with a page of the panel.
#pragma once

#include "panelpages.h"
#include "records.h"
#include "servermessage.h"

#include <QCoro/QCoroTask>

#include <QHash>

class AccountService;
class AuthService;
class UsageService;

class AdminPanel final
{
    Q_DISABLE_COPY_MOVE(AdminPanel)

public:
    AdminPanel(AuthService &auth, AccountService &accounts, UsageService &usage,
               qint64 refreshTokenTtlMs);

    [[nodiscard]] QCoro::Task<ServerResponse> handle(ServerRequest request);

    static constexpr const char *sessionCookie = "zv_panel";
    static constexpr const char *loginCookie = "zv_login";
    static constexpr const char *noticeCookie = "zv_notice";

private:
    struct Session
    {
        PanelIdentity identity;
        QString token;
        QString csrf;
    };
    using Fields = QHash<QString, QString>;

    QCoro::Task<ServerResponse> serve(ServerRequest request);
    QCoro::Task<ServerResponse> route(ServerRequest request, Session session);
    QCoro::Task<ServerResponse> signIn(ServerRequest request);
    QCoro::Task<ServerResponse> usersPage(Session session, int status,
                                          QList<PanelPages::Notice> notices,
                                          PanelPages::NewUserForm form);
    QCoro::Task<ServerResponse> addUser(ServerRequest request, Session session, Fields fields);
    QCoro::Task<ServerResponse> userAction(ServerRequest request, Session session, QString action,
                                           Fields fields);
    QCoro::Task<ServerResponse> changeOwnPassword(ServerRequest request, Session session,
                                                  Fields fields);

    AuthService &m_auth;
    AccountService &m_accounts;
    UsageService &m_usage;
    const qint64 m_refreshTokenTtlMs;
};
