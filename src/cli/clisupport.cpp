#include "clisupport.h"

#include <dxfrepairer.h>

#include <buildsettings.h>

#include <cstdio>

int failWith(const QString &text)
{
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    std::fputs(line.toUtf8().append('\n').constData(), stderr);
    return 1;
}

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString commandHelp(const QCommandLineParser &parser, const QString &synopsis)
{
    const QString text = parser.helpText();
    return QStringLiteral("Usage: zemvista-cli ") + synopsis + text.mid(text.indexOf(u'\n'));
}

LandRegistryOptions::LandRegistryOptions()
    : webOrigin(QStringLiteral("web-origin"),
                QStringLiteral("Origin of the land registry's web application, also sent as the "
                               "referer (default %1).")
                    .arg(QLatin1String(BuildSettings::tkgmWebOrigin)),
                QStringLiteral("URL"), QString::fromUtf8(BuildSettings::tkgmWebOrigin)),
      apiBase(QStringLiteral("api-base"),
              QStringLiteral("Base address of the GIS web API (default %1).")
                  .arg(QLatin1String(BuildSettings::tkgmApiBase)),
              QStringLiteral("URL"), QString::fromUtf8(BuildSettings::tkgmApiBase)),
      timeout(QStringLiteral("timeout"),
              QStringLiteral("Seconds without progress after which a request fails (default "
                             "%1).")
                  .arg(BuildSettings::transferTimeoutSeconds),
              QStringLiteral("SECONDS"), QString::number(BuildSettings::transferTimeoutSeconds))
{
}

void LandRegistryOptions::addTo(QCommandLineParser &parser) const
{
    parser.addOption(webOrigin);
    parser.addOption(apiBase);
    parser.addOption(timeout);
}

std::optional<TransferLimits> LandRegistryOptions::limits(const QCommandLineParser &parser,
                                                          TransferLimits defaults) const
{
    bool ok = false;
    const double seconds = parser.value(timeout).toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 86400)
        return std::nullopt;
    defaults.stallTimeout = std::chrono::milliseconds(qint64(seconds * 1000));
    return defaults;
}

namespace {

QJsonValue optionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

QJsonObject repairStatistics(const DxfRepairResult &result)
{
    const GeoTransform &t = result.transform;
    const QJsonObject bounds{{QStringLiteral("minX"), t.bounds.minX},
                             {QStringLiteral("minY"), t.bounds.minY},
                             {QStringLiteral("maxX"), t.bounds.maxX},
                             {QStringLiteral("maxY"), t.bounds.maxY}};
    return QJsonObject{
        {QStringLiteral("nanFixed"), qint64(result.nanFixed)},
        {QStringLiteral("coordsTransformed"), qint64(result.coordsTransformed)},
        {QStringLiteral("projected"), t.projected},
        {QStringLiteral("originLon"), optionalNumber(t.originLon)},
        {QStringLiteral("originLat"), optionalNumber(t.originLat)},
        {QStringLiteral("metresPerDegreeLon"), optionalNumber(t.metresPerDegreeLon)},
        {QStringLiteral("metresPerDegreeLat"), optionalNumber(t.metresPerDegreeLat)},
        {QStringLiteral("bounds"), bounds},
    };
}
