// zemvista-cli report: the parcel report of the detail view as a PDF file, from one parcel
// query.
#include "clisupport.h"
#include "commands.h"
#include "gridoptions.h"

#include <fileoutput.h>
#include <parcelreport.h>
#include <tkgmclient.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

// Checks every argument before creating the client. It then queries the parcel, surveys its
// outline in the chosen zone, writes the PDF and prints its path. The return value is 0 after
// success, or whatever failWith returns for the message.
int reportCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Queries one parcel and writes its report, the detail view's \"Parsel Raporu\", as an "
        "A4 PDF\nfile: the registry attributes, the measured areas, the outline at a standard "
        "scale, the corner\ntable in the national grid, the zone, the query date and the data "
        "source. Prints the path\nwritten. An answer without a usable outline fails with "
        "\"Geometri yok\"."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The PDF file to write (replaced when it "
                                                   "exists)."),
                                    QStringLiteral("FILE.pdf"));
    const QCommandLineOption zoneOption(
        QStringLiteral("zone"),
        QStringLiteral("The zone of the national grid (27, 30, … 45), the centroid's own or one "
                       "next to it (default: the centroid's)."),
        QStringLiteral("ZONE"));
    const LandRegistryOptions landRegistry;
    parser.addOption(help);
    parser.addOption(output);
    parser.addOption(zoneOption);
    landRegistry.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("MAHALLE_ID"),
                                 QStringLiteral("The neighbourhood's id (an integer)."));
    parser.addPositionalArgument(QStringLiteral("ADA"), QStringLiteral("Block number."));
    parser.addPositionalArgument(QStringLiteral("PARSEL"), QStringLiteral("Parcel number."));

    // Parsing fails, for example, on an unknown option or on an option whose value is missing; the
    // parser's own message is shown after the tool's prefix.
    if (!parser.parse(arguments))
        return failWith(QStringLiteral("zemvista-cli: ") + parser.errorText());
    const QString synopsis = QStringLiteral(
        "report -o FILE.pdf [--zone ZONE] [--web-origin URL] [--api-base URL] "
        "[--timeout SECONDS] MAHALLE_ID ADA PARSEL");
    // Help is handled before the argument count is checked, so "report -h" works without -o or the
    // three numbers.
    if (parser.isSet(help)) {
        std::fputs(commandHelp(parser, synopsis).toUtf8().constData(), stdout);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // The command needs exactly three positional arguments and an output file; anything else
    // prints the synopsis.
    if (positional.size() != 3 || !parser.isSet(output))
        return failWith(QStringLiteral("zemvista-cli: usage: ") + synopsis);

    // The pattern allows only an optional sign followed by decimal digits, so "12a" and "1.5"
    // fail. toLongLong still clears ok when the digits overflow qint64.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString idText = positional.at(0).trimmed();
    bool ok = integer.match(idText).hasMatch();
    const qint64 neighbourhoodId = ok ? idText.toLongLong(&ok) : 0;
    if (!ok)
        return failWith(QStringLiteral("zemvista-cli: MAHALLE_ID must be an integer: ") +
                        positional.at(0));
    // Without --zone, a default ZoneChoice is used. An empty optional from parseZoneChoice ends
    // the command with the zone message.
    std::optional<ZoneChoice> zone = ZoneChoice{};
    if (parser.isSet(zoneOption))
        zone = parseZoneChoice(QStringLiteral(":") + parser.value(zoneOption));
    if (!zone)
        return failWith(QStringLiteral("zemvista-cli: --zone must be 27, 30, … 45: ") +
                        parser.value(zoneOption));
    // The record transfer limits are the defaults. An empty result is reported as a bad --timeout.
    const std::optional<TransferLimits> limits =
        landRegistry.limits(parser, TransferLimits::forRecords());
    if (!limits)
        return failWith(
            QStringLiteral("zemvista-cli: --timeout must be a number of seconds above 0: ") +
            parser.value(landRegistry.timeout));

    TkgmClient client(parser.value(landRegistry.webOrigin), parser.value(landRegistry.apiBase),
                      *limits);
    try {
        // blockingWait rethrows any exception from the query here, so a failed query ends in the
        // catch below. ADA and PARSEL are passed as trimmed text; only MAHALLE_ID is converted to
        // a number.
        const ParcelFeature feature = blockingWait(client.queryParcelFeature(
            neighbourhoodId, positional.at(1).trimmed(), positional.at(2).trimmed()));
        // The time is taken after the answer has arrived.
        const QDateTime queriedAt = QDateTime::currentDateTime();
        // surveyOf gives either a failure text, such as the "Geometri yok" named in the help, or a
        // ParcelSurvey.
        const auto survey = surveyOf(feature, *zone);
        if (const QString *failure = std::get_if<QString>(&survey))
            return failWith(*failure);
        // Only the host of the API base names the source, with no scheme or path.
        const QString source =
            QStringLiteral("TKGM parsel sorgusu (") + QUrl(client.apiBase()).host() + u')';
        const ParcelReport report(feature.record, std::get<ParcelSurvey>(survey), queriedAt,
                                  source);
        // A relative -o path is resolved against the working directory, so the printed path is
        // always absolute.
        const QString path = QDir::current().absoluteFilePath(parser.value(output));
        FileOutput::writeViaTempFile(path, report.pdf());
        printLine(QDir::toNativeSeparators(path).toUtf8());
        return 0;
    } catch (const std::exception &e) {
        return failWith(QString::fromUtf8(e.what()));
    }
}
