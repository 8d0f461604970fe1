// The program's API under /api/: every request a POST of a JSON object, every answer JSON.
// Parses and checks what arrives, calls the services and turns their outcomes into status
// codes and bodies; it knows nothing of the database.
#pragma once

#include "httpmessage.h"

#include <QCoro/QCoroTask>

class AuthService;
class TelemetryService;

class ApiRoutes final
{
    Q_DISABLE_COPY_MOVE(ApiRoutes)

public:
    ApiRoutes(AuthService &auth, TelemetryService &telemetry);

    [[nodiscard]] QCoro::Task<HttpResponse> handle(HttpRequest request);

private:
    QCoro::Task<HttpResponse> login(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> refresh(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> logout(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> telemetryQuery(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> telemetryDownload(HttpRequest request, QJsonObject body);

    AuthService &m_auth;
    TelemetryService &m_telemetry;
};
