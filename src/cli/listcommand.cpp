// zemvista-cli list / parcel: the land-registry client's lists and parcel query as JSON on
// stdout, for scripts and for diagnosing answers of the registry (or of the stand-in).
#include "clisupport.h"
#include "commands.h"
#include "gridoptions.h"

#include <cornertable.h>

#include <parcelrecord.h>
#include <tkgmclient.h>
#include <unititem.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

namespace {

using ListCall = std::function<QCoro::Task<QList<UnitItem>>(TkgmClient &, const QString &)>;

struct ListKind
{
    const char *name;
    bool takesId;
    ListCall call;
};

const ListKind listKinds[] = {
    {"provinces", false,
     [](TkgmClient &c, const QString &) {
         return c.listProvinces();
     }},
    {"districts", true,
     [](TkgmClient &c, const QString &id) {
         return c.listDistricts(id);
     }},
    {"neighbourhoods", true,
     [](TkgmClient &c, const QString &id) {
         return c.listNeighbourhoods(id);
     }},
    {"maks-provinces", false,
     [](TkgmClient &c, const QString &) {
         return c.listMaksProvinces();
     }},
    {"maks-districts", true,
     [](TkgmClient &c, const QString &id) {
         return c.listMaksDistricts(id);
     }},
    {"maks-neighbourhoods", true,
     [](TkgmClient &c, const QString &id) {
         return c.listMaksNeighbourhoods(id);
     }},
    {"streets", true,
     [](TkgmClient &c, const QString &id) {
         return c.listStreets(id);
     }},
    {"doors", true,
     [](TkgmClient &c, const QString &id) {
         return c.listDoorNumbers(id);
     }},
};

void printJson(const QJsonDocument &document)
{
    printLine(document.toJson(QJsonDocument::Compact));
}

// Options shared by list and parcel. Returns the positional arguments, or a failure status.
struct Parsed
{
    std::optional<int> exitStatus;
    QStringList positional;
    QString webOrigin;
    QString apiBase;
    TransferLimits limits;
    std::optional<QString> coords;
};

Parsed parse(const QStringList &arguments, const QString &synopsis, const QString &description,
             const QList<std::pair<QString, QString>> &positional, bool coordsOption = false)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const LandRegistryOptions landRegistry;
    const QCommandLineOption coords(
        QStringLiteral("coords"),
        QStringLiteral("Print the corner table instead of the record: tm (the zone of the "
                       "outline's centroid), tm:ZONE (27, 30, … 45, that zone or one next to "
                       "it) or geo (latitude and longitude)."),
        QStringLiteral("tm[:ZONE]|geo"));
    parser.addOption(help);
    landRegistry.addTo(parser);
    if (coordsOption)
        parser.addOption(coords);
    for (const auto &[name, text] : positional) parser.addPositionalArgument(name, text);

    // The command word stands where the parser expects the program name.
    Parsed parsed;
    if (!parser.parse(arguments)) {
        parsed.exitStatus = failWith(QStringLiteral("zemvista-cli: ") + parser.errorText());
        return parsed;
    }
    if (parser.isSet(help)) {
        std::fputs(commandHelp(parser, synopsis).toUtf8().constData(), stdout);
        parsed.exitStatus = 0;
        return parsed;
    }
    const std::optional<TransferLimits> limits =
        landRegistry.limits(parser, TransferLimits::forRecords());
    if (!limits) {
        parsed.exitStatus =
            failWith(QStringLiteral("zemvista-cli: --timeout must be a number of seconds above "
                                    "0: ") +
                     parser.value(landRegistry.timeout));
        return parsed;
    }
    parsed.positional = parser.positionalArguments();
    parsed.webOrigin = parser.value(landRegistry.webOrigin);
    parsed.apiBase = parser.value(landRegistry.apiBase);
    parsed.limits = *limits;
    if (coordsOption && parser.isSet(coords))
        parsed.coords = parser.value(coords);
    return parsed;
}

// The corner table, tab-separated: number, then Y and X in the zone or latitude and longitude.
QString cornerTable(const ParcelSurvey &survey, bool geographic)
{
    const QStringList headers = CornerTable::headers(survey.zone);
    const int first = geographic ? 3 : 1;
    QString text = headers[0] + u'\t' + headers[first] + u'\t' + headers[first + 1] + u'\n';
    for (const SurveyCorner &corner : survey.corners) {
        const QStringList cells = CornerTable::cells(corner);
        text += cells[0] + u'\t' + cells[first] + u'\t' + cells[first + 1] + u'\n';
    }
    return text;
}

QJsonObject unitItemJson(const UnitItem &item)
{
    QJsonValue points(QJsonValue::Null);
    if (item.points) {
        QJsonArray pairs;
        for (const QPointF &point : *item.points) pairs.append(QJsonArray{point.x(), point.y()});
        points = pairs;
    }
    return QJsonObject{{QStringLiteral("id"), item.id},
                       {QStringLiteral("name"), item.name},
                       {QStringLiteral("points"), points}};
}

}  // namespace

int listCommand(const QStringList &arguments)
{
    QStringList kindNames;
    for (const ListKind &kind : listKinds)
        kindNames.append(QLatin1String(kind.name) +
                         (kind.takesId ? QStringLiteral(" ID") : QString()));
    const Parsed parsed = parse(
        arguments,
        QStringLiteral("list [--web-origin URL] [--api-base URL] [--timeout SECONDS] KIND [ID]"),
        QStringLiteral("Prints a land-registry list, sorted by name, as one JSON array of "
                       "{\"id\", \"name\", \"points\"}.\nKinds: ") +
            kindNames.join(QStringLiteral(", ")),
        {{QStringLiteral("kind"), QStringLiteral("The list to fetch.")},
         {QStringLiteral("id"),
          QStringLiteral("The parent unit's id, where the kind takes one.")}});
    if (parsed.exitStatus)
        return *parsed.exitStatus;

    const QString kindName = parsed.positional.value(0);
    const ListKind *kind = nullptr;
    for (const ListKind &candidate : listKinds) {
        if (kindName == QLatin1String(candidate.name))
            kind = &candidate;
    }
    if (!kind)
        return failWith(QStringLiteral("zemvista-cli: list needs one of: ") +
                        kindNames.join(QStringLiteral(", ")));
    if (parsed.positional.size() != (kind->takesId ? 2 : 1))
        return failWith(QStringLiteral("zemvista-cli: usage: list ") +
                        kindNames.at(kind - listKinds));

    TkgmClient client(parsed.webOrigin, parsed.apiBase, parsed.limits);
    try {
        const QList<UnitItem> items = blockingWait(kind->call(client, parsed.positional.value(1)));
        QJsonArray array;
        for (const UnitItem &item : items) array.append(unitItemJson(item));
        printJson(QJsonDocument(array));
        return 0;
    } catch (const std::exception &e) {
        return failWith(QString::fromUtf8(e.what()));
    }
}

int parcelCommand(const QStringList &arguments)
{
    const Parsed parsed = parse(
        arguments,
        QStringLiteral("parcel [--web-origin URL] [--api-base URL] [--timeout SECONDS] "
                       "[--coords tm[:ZONE]|geo] MAHALLE_ID ADA PARSEL"),
        QStringLiteral("Queries one parcel and prints its record as one JSON object with all "
                       "fifteen keys (null when absent).\nWith --coords, prints the corner "
                       "table of its outline instead, tab-separated with a header\nrow: the "
                       "corner number and Y, X in metres (2 decimals) or latitude, longitude "
                       "in\ndegrees (8 decimals). An answer without a usable outline fails with "
                       "\"Geometri yok\"."),
        {{QStringLiteral("MAHALLE_ID"), QStringLiteral("The neighbourhood's id (an integer).")},
         {QStringLiteral("ADA"), QStringLiteral("Block number.")},
         {QStringLiteral("PARSEL"), QStringLiteral("Parcel number.")}},
        true);
    if (parsed.exitStatus)
        return *parsed.exitStatus;
    if (parsed.positional.size() != 3)
        return failWith(QStringLiteral("zemvista-cli: usage: parcel MAHALLE_ID ADA PARSEL"));

    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString idText = parsed.positional.at(0).trimmed();
    bool ok = integer.match(idText).hasMatch();
    const qint64 neighbourhoodId = ok ? idText.toLongLong(&ok) : 0;
    if (!ok)
        return failWith(QStringLiteral("zemvista-cli: MAHALLE_ID must be an integer: ") +
                        parsed.positional.at(0));

    std::optional<ZoneChoice> zone;
    const bool geographic = parsed.coords == u"geo";
    if (parsed.coords && !geographic) {
        if (parsed.coords->startsWith(u"tm"))
            zone = parseZoneChoice(QStringView(*parsed.coords).mid(2));
        if (!zone)
            return failWith(QStringLiteral("zemvista-cli: --coords must be tm, tm:ZONE (27, 30, "
                                           "… 45) or geo: ") +
                            *parsed.coords);
    }

    TkgmClient client(parsed.webOrigin, parsed.apiBase, parsed.limits);
    try {
        const ParcelFeature feature = blockingWait(client.queryParcelFeature(
            neighbourhoodId, parsed.positional.at(1), parsed.positional.at(2)));
        if (!parsed.coords) {
            printJson(QJsonDocument(feature.record.toJson()));
            return 0;
        }
        const auto survey = surveyOf(feature, zone.value_or(ZoneChoice{}));
        if (const QString *failure = std::get_if<QString>(&survey))
            return failWith(*failure);
        std::fputs(cornerTable(std::get<ParcelSurvey>(survey), geographic).toUtf8().constData(),
                   stdout);
        return 0;
    } catch (const std::exception &e) {
        return failWith(QString::fromUtf8(e.what()));
    }
}
