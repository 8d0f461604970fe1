/*
 * Serves the JSON API: handle looks the path up in a fixed table, accepts only POST, demands a
 * bearer token on the routes that need one, parses the body as a JSON object and then calls the
 * matching member through a pointer. Sign-in, renewal and sign-out go to AuthService, a password
 * change uses both AuthService and AccountService, and the telemetry routes pass the token and
 * body to TelemetryService. Helpers in the anonymous namespace turn each service outcome into a
 * status code, an error code and a Turkish message, so each route ends by mapping an outcome
 * rather than building its own error.
 */
#include "apiroutes.h"

#include "accountservice.h"
#include "authservice.h"
#include "telemetryservice.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

using Route = QCoro::Task<ServerResponse> (ApiRoutes::*)(ServerRequest, QJsonObject);

// Sent by refusal() when AuthService refuses with LoopbackOnly.
const QString initialPasswordMessage =
    u"İlk kurulum şifresiyle yalnızca sunucunun kendisinden giriş yapılabilir. Önce şifreyi "
    "sunucuda değiştirin."_qs;

// Device fields are stored with the session: plain, bounded text.
constexpr int maxDeviceFieldLength = 200;

// Passes at most 200 QChar units with no Other_Control character: 200 letters pass, 201 fail, and
// an embedded newline or tab fails. An empty string passes. size() counts UTF-16 units, so a
// character outside the BMP counts as two.
bool isPlainField(const QString &text)
{
    return text.size() <= maxDeviceFieldLength &&
           std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The key appears in the message exactly as the caller named it, and the expected text is already
// worded in Turkish by the caller.
ServerResponse invalidField(const QString &key, const QString &expected)
{
    return ServerResponse::error(400, u"invalid_request"_qs,
                                 u"\"%1\" alanı %2 olmalı."_qs.arg(key, expected));
}

// The first of the keys that is not a string, or nullopt.
std::optional<QString> firstNonString(const QJsonObject &body,
                                      std::initializer_list<const char *> keys)
{
    // Keys are checked in the order given, so the first bad one is reported. A missing key gives
    // an undefined value, which is not a string, so absent keys are caught here too.
    for (const char *key : keys) {
        if (!body.value(QLatin1String(key)).isString())
            return QLatin1String(key);
    }
    return std::nullopt;
}

// The numeric id is sent as a decimal string, and active as a JSON boolean.
QJsonObject userJson(const UserRecord &user)
{
    return {
        {u"id"_qs, QString::number(user.id)},
        {u"username"_qs, user.username},
        {u"displayName"_qs, user.displayName},
        {u"email"_qs, user.email},
        {u"role"_qs, user.role},
        {u"active"_qs, user.active},
    };
}

// The rules a new password must meet, for the program's change form.
QJsonObject passwordRulesJson(const AccountService &accounts)
{
    // minLength comes from the service at run time, while maxLength is the class constant.
    return {
        {u"minLength"_qs, accounts.passwordMinLength()},
        {u"maxLength"_qs, AccountService::maxPasswordLength},
        {u"text"_qs, accounts.passwordRules(true)},
    };
}

// expiresIn is in whole seconds by integer division: 900000 ms gives 900, and 1500 ms gives 1.
// Login and refresh both answer success with this one shape.
ServerResponse grantResponse(const SessionGrant &grant, qint64 accessTokenTtlMs,
                             const AccountService &accounts)
{
    return ServerResponse::json(200,
                                {
                                    {u"accessToken"_qs, grant.accessToken},
                                    {u"refreshToken"_qs, grant.refreshToken},
                                    {u"tokenType"_qs, u"Bearer"_qs},
                                    {u"expiresIn"_qs, accessTokenTtlMs / 1000},
                                    {u"user"_qs, userJson(grant.user)},
                                    {u"mustChangePassword"_qs, grant.user.mustChangePassword()},
                                    {u"passwordRules"_qs, passwordRulesJson(accounts)},
                                });
}

// The minimum length is passed in because it is a run-time setting; the maximum is a constant. Any
// other problem value falls through to the generic text.
QString passwordProblemText(AccountProblem problem, int minLength)
{
    switch (problem) {
        case AccountProblem::PasswordTooShort:
            return u"Yeni şifre en az %1 karakter olmalı."_qs.arg(minLength);
        case AccountProblem::PasswordTooLong:
            return u"Yeni şifre en çok %1 karakter olabilir."_qs.arg(
                AccountService::maxPasswordLength);
        case AccountProblem::PasswordIsInitial:
            return u"Yeni şifre ilk kurulum şifresinden farklı olmalı."_qs;
        case AccountProblem::PasswordUnchanged:
            return u"Yeni şifre mevcut şifreden farklı olmalı."_qs;
        default:
            return u"Yeni şifre kullanılamıyor."_qs;
    }
}

// The error="invalid_token" Bearer challenge is the 401 variant meaning the token was sent but is
// no good.
ServerResponse invalidToken()
{
    return ServerResponse::error(401, u"invalid_token"_qs,
                                 u"Oturumunuzun süresi doldu. Lütfen yeniden giriş yapın."_qs)
        .withHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
}

// A refused renewal whose session the server ended: the program shows this on its login screen.
ServerResponse sessionEnded(const QString &why)
{
    // Only the three known reasons get their own text. Any other value, including an empty one,
    // falls back to invalidToken(). The status and code stay 401 invalid_token either way, so only
    // the message differs.
    QString message;
    if (why == u"disabled"_qs)
        message = u"Hesabınız devre dışı bırakıldı. Yöneticinize başvurun."_qs;
    else if (why == u"password_changed"_qs)
        message =
            u"Şifreniz değiştirildiği için oturumunuz kapatıldı. Lütfen yeniden giriş yapın."_qs;
    else if (why == u"admin"_qs)
        message = u"Oturumunuz yönetici tarafından kapatıldı. Lütfen yeniden giriş yapın."_qs;
    else
        return invalidToken();
    return ServerResponse::error(401, u"invalid_token"_qs, message)
        .withHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
}

// Inactive and LoopbackOnly give 403, RateLimited 429, InvalidToken 401 via sessionEnded, and Busy
// 503. Any other refusal reaches the default, 401 invalid_credentials.
ServerResponse refusal(const AuthOutcome &outcome)
{
    switch (outcome.refusal) {
        case AuthRefusal::Inactive:
            return ServerResponse::error(
                403, u"inactive"_qs, u"Hesabınız devre dışı bırakılmış. Yöneticinize başvurun."_qs);
        case AuthRefusal::RateLimited: {
            // Rounds the wait up to whole minutes, so the message never understates it: 1 s and 60
            // s give 1, and 61 s gives 2. Retry-After keeps the exact seconds.
            const qint64 minutes = (outcome.retryAfterSeconds + 59) / 60;
            return ServerResponse::error(
                       429, u"rate_limited"_qs,
                       u"Çok fazla başarısız giriş denemesi yapıldı. Lütfen %1 dakika sonra tekrar "
                       "deneyin."_qs.arg(minutes))
                .withHeader("Retry-After", QByteArray::number(outcome.retryAfterSeconds));
        }
        case AuthRefusal::InvalidToken:
            return sessionEnded(outcome.sessionEnd);
        case AuthRefusal::Busy:
            return ServerResponse::error(
                       503, u"busy"_qs,
                       u"Sunucu şu anda çok yoğun. Lütfen birkaç saniye sonra tekrar deneyin."_qs)
                .withHeader("Retry-After", QByteArray::number(outcome.retryAfterSeconds));
        case AuthRefusal::LoopbackOnly:
            return ServerResponse::error(403, u"initial_password"_qs, initialPasswordMessage);
        default:
            return ServerResponse::error(401, u"invalid_credentials"_qs,
                                         u"Kullanıcı adı veya şifre hatalı."_qs);
    }
}

// A session whose password must be changed first may do nothing else.
ServerResponse passwordChangeRequired()
{
    // 403 rather than 401: as noted in changePassword, a 401 would make the program renew and
    // repeat the request.
    return ServerResponse::error(403, u"password_change_required"_qs,
                                 u"Devam etmeden önce şifrenizi değiştirin."_qs);
}

// Unauthorized breaks out of the switch to the invalidToken() after it; a value outside the listed
// cases lands there too.
ServerResponse telemetryResponse(const TelemetryService::Outcome &outcome)
{
    switch (outcome.status) {
        case TelemetryService::Status::Accepted:
            return ServerResponse::json(202, {{u"status"_qs, u"accepted"_qs}});
        case TelemetryService::Status::Invalid:
            return ServerResponse::error(400, u"invalid_event"_qs, outcome.message);
        case TelemetryService::Status::PasswordChangeRequired:
            return passwordChangeRequired();
        case TelemetryService::Status::Unauthorized:
            break;
    }
    return invalidToken();
}

// A bare Bearer challenge with code unauthorized, kept apart from invalid_token, which is used
// when a token was sent.
ServerResponse missingToken()
{
    return ServerResponse::error(401, u"unauthorized"_qs,
                                 u"Bu istek için oturum açmanız gerekiyor."_qs)
        .withHeader("WWW-Authenticate", "Bearer");
}

}  // namespace

// Only references are kept, so the three services must outlive this object.
ApiRoutes::ApiRoutes(AuthService &auth, AccountService &accounts, TelemetryService &telemetry)
    : m_auth(auth), m_accounts(accounts), m_telemetry(telemetry)
{
}

QCoro::Task<ServerResponse> ApiRoutes::handle(ServerRequest request)
{
    struct Entry
    {
        Route route;
        bool needsToken;
    };
    // Built once on first call. Paths must match request.path exactly, so "/api/auth/login/" gives
    // 404. needsToken only governs the early 401 for an absent token; logout is false because it
    // works with whatever tokens it gets.
    static const QHash<QString, Entry> routes = {
        {u"/api/auth/login"_qs, {&ApiRoutes::login, false}},
        {u"/api/auth/refresh"_qs, {&ApiRoutes::refresh, false}},
        {u"/api/auth/logout"_qs, {&ApiRoutes::logout, false}},
        {u"/api/auth/password"_qs, {&ApiRoutes::changePassword, true}},
        {u"/api/telemetry/query"_qs, {&ApiRoutes::telemetryQuery, true}},
        {u"/api/telemetry/download"_qs, {&ApiRoutes::telemetryDownload, true}},
    };
    const auto route = routes.constFind(request.path);
    // The path is checked before the method, so an unknown path is 404 for any method, while GET
    // on a known path is 405 with Allow: POST.
    if (route == routes.cend())
        co_return ServerResponse::error(404, u"not_found"_qs, u"İstenen adres bulunamadı."_qs);
    if (request.method != "POST") {
        co_return ServerResponse::error(405, u"method_not_allowed"_qs,
                                        u"Bu adres yalnızca POST isteği kabul eder."_qs)
            .withHeader("Allow", "POST");
    }
    // Without a valid token the answer is 401 whatever the body, so that the program renews
    // and repeats rather than dropping the request as malformed.
    if (route->needsToken && request.bearerToken().isEmpty())
        co_return missingToken();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // Arrays and scalars fail here as well as bad syntax. On token routes the token is validated
    // first through TelemetryService, also for the password route, so a stale token still yields
    // 401 rather than 400.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (route->needsToken) {
            auto check = m_telemetry.validToken(request.bearerToken());
            const bool valid = co_await std::move(check);
            if (!valid)
                co_return invalidToken();
        }
        co_return ServerResponse::error(400, u"invalid_json"_qs,
                                        u"İstek gövdesi geçerli bir JSON nesnesi değil."_qs);
    }
    const QJsonObject body = document.object();
    // Calls the route's member function on this object; the request is moved in and the body is
    // passed by value.
    auto handling = (this->*(route->route))(std::move(request), body);
    co_return co_await std::move(handling);
}

QCoro::Task<ServerResponse> ApiRoutes::login(ServerRequest request, QJsonObject body)
{
    // All four keys must be strings, though only the device fields are then limited in length and
    // content; username and password pass as sent.
    if (const auto key = firstNonString(body, {"username", "password", "deviceId", "deviceLabel"}))
        co_return invalidField(*key, u"metin"_qs);
    for (const QString &key : {u"deviceId"_qs, u"deviceLabel"_qs}) {
        if (!isPlainField(body.value(key).toString())) {
            co_return invalidField(
                key, u"en çok %1 karakterlik, denetim karakteri içermeyen bir metin"_qs.arg(
                         maxDeviceFieldLength));
        }
    }
    SignInRequest signIn;
    signIn.username = body.value(u"username"_qs).toString();
    signIn.password = body.value(u"password"_qs).toString();
    signIn.deviceId = body.value(u"deviceId"_qs).toString();
    signIn.deviceLabel = body.value(u"deviceLabel"_qs).toString();
    signIn.clientAddress = request.clientAddress;
    auto signingIn = m_auth.login(std::move(signIn));
    const AuthOutcome outcome = co_await std::move(signingIn);
    // A grant means success; without one the refusal code picks the error.
    if (outcome.grant)
        co_return grantResponse(*outcome.grant, m_auth.policy().accessTokenTtlMs, m_accounts);
    co_return refusal(outcome);
}

QCoro::Task<ServerResponse> ApiRoutes::refresh(ServerRequest request, QJsonObject body)
{
    // Only the type is checked; an empty string still goes to AuthService.
    if (!body.value(u"refreshToken"_qs).isString())
        co_return invalidField(u"refreshToken"_qs, u"metin"_qs);
    auto renewal = m_auth.refresh(body.value(u"refreshToken"_qs).toString(), request.clientAddress);
    const AuthOutcome outcome = co_await std::move(renewal);
    if (outcome.grant)
        co_return grantResponse(*outcome.grant, m_auth.policy().accessTokenTtlMs, m_accounts);
    co_return refusal(outcome);
}

QCoro::Task<ServerResponse> ApiRoutes::logout(ServerRequest request, QJsonObject body)
{
    const QJsonValue refreshToken = body.value(u"refreshToken"_qs);
    // Absent, null or a string are accepted; absent and null become an empty string through
    // toString().
    if (!refreshToken.isUndefined() && !refreshToken.isString() && !refreshToken.isNull())
        co_return invalidField(u"refreshToken"_qs, u"metin"_qs);
    auto signingOut =
        m_auth.logout(refreshToken.toString(), request.bearerToken(), request.clientAddress);
    co_await std::move(signingOut);
    // The service's result is discarded, so the answer is always 200 signed_out once the call
    // finishes.
    co_return ServerResponse::json(200, {{u"status"_qs, u"signed_out"_qs}});
}

QCoro::Task<ServerResponse> ApiRoutes::changePassword(ServerRequest request, QJsonObject body)
{
    // The token is checked before the body fields, so a bad token gives 401 even when the fields
    // are malformed.
    auto lookup = m_auth.identify(request.bearerToken());
    const std::optional<AccessIdentity> identity = co_await std::move(lookup);
    if (!identity)
        co_return invalidToken();
    if (const auto key = firstNonString(body, {"currentPassword", "newPassword"}))
        co_return invalidField(*key, u"metin"_qs);
    const QString current = body.value(u"currentPassword"_qs).toString();
    const QString fresh = body.value(u"newPassword"_qs).toString();
    // The new password's rules first: they tell nothing about the current one.
    std::optional<AccountProblem> problem = m_accounts.checkPassword(fresh);
    if (!problem && fresh == current)
        problem = AccountProblem::PasswordUnchanged;
    // 400 invalid_password, worded for the first problem found, using the current minimum length.
    if (problem) {
        co_return ServerResponse::error(
            400, u"invalid_password"_qs,
            passwordProblemText(*problem, m_accounts.passwordMinLength()));
    }
    auto checking = m_auth.verifyPassword(identity->username, current, request.clientAddress);
    const AuthOutcome check = co_await std::move(checking);
    // None goes on to set the password, and wrong credentials get 403. Other refusals, such as
    // RateLimited or Inactive, keep their usual mapping.
    switch (check.refusal) {
        case AuthRefusal::None:
            break;
        case AuthRefusal::InvalidCredentials:
            // Not 401: that would make the program renew its session and send it again.
            co_return ServerResponse::error(403, u"wrong_password"_qs, u"Mevcut şifre hatalı."_qs);
        default:
            co_return refusal(check);
    }
    // This session proved the password just now and stays open with its tokens: handing out
    // new ones would race the requests still under way with the old ones. Every other session
    // of the user ends.
    PasswordChange change;
    change.keepSession = identity->sessionId;
    // The change is recorded as coming from the API, with the caller's username and address.
    const Actor actor{u"api"_qs, identity->username, request.clientAddress};
    auto setting = m_accounts.setPassword(identity->username, fresh, actor, change);
    problem = co_await std::move(setting);
    // NoSuchUser means the account disappeared after identify; it is answered as an ended session
    // so the program returns to sign-in.
    if (problem == AccountProblem::NoSuchUser)
        co_return invalidToken();
    if (problem) {
        co_return ServerResponse::error(
            400, u"invalid_password"_qs,
            passwordProblemText(*problem, m_accounts.passwordMinLength()));
    }
    // mustChangePassword false lets the program clear its flag without a new grant, since its
    // tokens stay valid.
    co_return ServerResponse::json(
        200, {{u"status"_qs, u"changed"_qs}, {u"mustChangePassword"_qs, false}});
}

QCoro::Task<ServerResponse> ApiRoutes::telemetryQuery(ServerRequest request, QJsonObject body)
{
    // The token is not checked here; TelemetryService decides, and Unauthorized becomes 401
    // through telemetryResponse.
    auto submission = m_telemetry.submitQuery(request.bearerToken(), std::move(body));
    const TelemetryService::Outcome outcome = co_await std::move(submission);
    co_return telemetryResponse(outcome);
}

QCoro::Task<ServerResponse> ApiRoutes::telemetryDownload(ServerRequest request, QJsonObject body)
{
    // Same path as telemetryQuery, with the download submission.
    auto submission = m_telemetry.submitDownload(request.bearerToken(), std::move(body));
    const TelemetryService::Outcome outcome = co_await std::move(submission);
    co_return telemetryResponse(outcome);
}
