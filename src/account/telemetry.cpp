#include "telemetry.h"

#include "backendclient.h"
#include "sessioncontroller.h"

#include <exception>

namespace {

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<qint64> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

}  // namespace

Telemetry::Telemetry(BackendClient *client, SessionController *session, QObject *parent)
    : QObject(parent), m_client(client), m_session(session)
{
}

QCoro::Task<> Telemetry::reportQuery(QueryReport report)
{
    JsonFields event = queryEvent(report, m_session->deviceId());
    co_await send(QStringLiteral("telemetry/query"), std::move(event));
}

QCoro::Task<> Telemetry::reportDownload(DownloadReport report)
{
    JsonFields event = downloadEvent(report, m_session->deviceId());
    co_await send(QStringLiteral("telemetry/download"), std::move(event));
}

QCoro::Task<> Telemetry::send(QString path, JsonFields event)
{
    try {
        // The answer does not matter; the usual renewal after a 401 still applies.
        const BackendResponse ignored = co_await m_client->post(std::move(path), std::move(event));
        Q_UNUSED(ignored)
    } catch (const std::exception &) {
        // A report that cannot be sent is dropped, silently.
    }
}

JsonFields Telemetry::queryEvent(const QueryReport &report, const QString &deviceId)
{
    return {
        {QStringLiteral("queryType"), QStringLiteral("ada_parsel")},
        {QStringLiteral("mahalleId"), report.mahalleId},
        {QStringLiteral("ada"), report.ada},
        {QStringLiteral("parsel"), report.parsel},
        {QStringLiteral("il"), orNull(report.provinceName)},
        {QStringLiteral("ilce"), orNull(report.districtName)},
        {QStringLiteral("mahalle"), orNull(report.neighbourhoodName)},
        {QStringLiteral("success"), report.success},
        {QStringLiteral("errorMessage"), orNull(report.errorMessage)},
        {QStringLiteral("durationMs"), report.durationMs},
        {QStringLiteral("deviceId"), deviceId},
    };
}

JsonFields Telemetry::downloadEvent(const DownloadReport &report, const QString &deviceId)
{
    return {
        {QStringLiteral("format"), report.format},
        {QStringLiteral("mahalleId"), report.mahalleId},
        {QStringLiteral("ada"), report.ada},
        {QStringLiteral("parsel"), report.parsel},
        {QStringLiteral("fileName"), report.fileName},
        {QStringLiteral("fileSize"), orNull(report.fileSize)},
        {QStringLiteral("success"), report.success},
        {QStringLiteral("errorMessage"), orNull(report.errorMessage)},
        {QStringLiteral("durationMs"), report.durationMs},
        {QStringLiteral("dxfFixed"), report.dxfRepaired},
        {QStringLiteral("nanFixed"), orNull(report.nanFixed)},
        {QStringLiteral("coordsTransformed"), orNull(report.coordsTransformed)},
        {QStringLiteral("deviceId"), deviceId},
    };
}
