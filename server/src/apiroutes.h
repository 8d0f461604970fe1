// The program's API under /api/: every request a POST of a JSON object, every answer JSON.
// Parses and checks what arrives, calls the services and turns their outcomes into status
// codes and bodies; it knows nothing of the database.
#pragma once

#include "servermessage.h"

#include <QCoro/QCoroTask>

class AccountService;
class AuthService;
class TelemetryService;

class ApiRoutes final
{
    Q_DISABLE_COPY_MOVE(ApiRoutes)

public:
    ApiRoutes(AuthService &auth, AccountService &accounts, TelemetryService &telemetry);

    [[nodiscard]] QCoro::Task<ServerResponse> handle(ServerRequest request);

private:
    QCoro::Task<ServerResponse> login(ServerRequest request, QJsonObject body);
    QCoro::Task<ServerResponse> refresh(ServerRequest request, QJsonObject body);
    QCoro::Task<ServerResponse> logout(ServerRequest request, QJsonObject body);
    // The signed-in user's own password: the current one, checked under the sign-in limits,
    // and the new one under the account rules.
    QCoro::Task<ServerResponse> changePassword(ServerRequest request, QJsonObject body);
    QCoro::Task<ServerResponse> telemetryQuery(ServerRequest request, QJsonObject body);
    QCoro::Task<ServerResponse> telemetryDownload(ServerRequest request, QJsonObject body);

    AuthService &m_auth;
    AccountService &m_accounts;
    TelemetryService &m_telemetry;
};
