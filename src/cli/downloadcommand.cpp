// zemvista-cli download: a parcel's file as the detail view downloads it (the parcel file
// name, the download address, a plain GET with the web application as referer, the DXF
// repair), saved into a folder under a free name instead of through the save dialog; or the
// national-grid DXF that the detail view makes from the parcel's outline.
#include "clisupport.h"
#include "commands.h"
#include "gridoptions.h"

#include <parceldxf.h>
#include <parcelfilenames.h>

#include <fileoutput.h>
#include <foldersavedialog.h>
#include <parcelrecord.h>
#include <tkgmclient.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QStringList formats{QStringLiteral("dxf"), QStringLiteral("pdf"), QStringLiteral("kml"),
                          QStringLiteral("geojson"), QStringLiteral("shape")};

QByteArray repairLine(const SavedDownload &saved)
{
    QJsonObject report = repairStatistics(*saved.repair);
    report.insert(QStringLiteral("fileName"), saved.fileName);
    report.insert(QStringLiteral("savedPath"), saved.savedPath);
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

}  // namespace

int downloadCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Downloads a parcel's file as the parcel detail view does and saves it "
                       "into DIR\n(default: the current folder) as tkgm-parsel-MAHALLE_ID-ADA-"
                       "PARSEL.FORMAT, or under\n\"NAME (n).FORMAT\" when that file exists. A "
                       "DXF file is repaired on the way.\nPrints the saved path and, for DXF, "
                       "one JSON line with the repair's figures (a binary DXF file is saved\n"
                       "as it came, with a note on standard error). Failures go to standard\n"
                       "error as the error's text, with exit status 1.\nFormats: ") +
        formats.join(QStringLiteral(", ")) +
        QStringLiteral(", dxf-tm[:ZONE] (the outline in the national grid, ITRF96 / TUREF TM, "
                       "in the zone of\nits centroid or ZONE (27, 30, … 45) next to it, made "
                       "from a parcel query and saved as\n…-tmZONE.dxf)."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("The format, in place of FORMAT."),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The folder to save into."),
                                    QStringLiteral("DIR"), QStringLiteral("."));
    const LandRegistryOptions landRegistry;
    parser.addOption(help);
    parser.addOption(output);
    parser.addOption(format);
    landRegistry.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("MAHALLE_ID"),
                                 QStringLiteral("The neighbourhood's id (an integer)."));
    parser.addPositionalArgument(QStringLiteral("ADA"), QStringLiteral("Block number."));
    parser.addPositionalArgument(QStringLiteral("PARSEL"), QStringLiteral("Parcel number."));
    parser.addPositionalArgument(QStringLiteral("FORMAT"), QStringLiteral("One of ") +
                                                               formats.join(QStringLiteral(", ")) +
                                                               QStringLiteral(", dxf-tm[:ZONE]."));

    // The command word stands where the parser expects the program name.
    if (!parser.parse(arguments))
        return failWith(QStringLiteral("zemvista-cli: ") + parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(commandHelp(parser, QStringLiteral("download [-o DIR] [--web-origin URL] "
                                                      "[--api-base URL] [--timeout SECONDS] "
                                                      "MAHALLE_ID ADA PARSEL FORMAT | "
                                                      "--format FORMAT"))
                       .toUtf8()
                       .constData(),
                   stdout);
        return 0;
    }
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(format))
        positional.append(parser.value(format));
    if (positional.size() != 4)
        return failWith(
            QStringLiteral("zemvista-cli: usage: download MAHALLE_ID ADA PARSEL FORMAT "
                           "[-o DIR] (or --format FORMAT in place of FORMAT)"));

    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString idText = positional.at(0).trimmed();
    bool ok = integer.match(idText).hasMatch();
    const qint64 neighbourhoodId = ok ? idText.toLongLong(&ok) : 0;
    if (!ok)
        return failWith(QStringLiteral("zemvista-cli: MAHALLE_ID must be an integer: ") +
                        positional.at(0));
    const QString formatWord = positional.at(3);
    std::optional<ZoneChoice> zone;
    if (formatWord.startsWith(u"dxf-tm"))
        zone = parseZoneChoice(QStringView(formatWord).mid(6));
    if (!formats.contains(formatWord) && !zone)
        return failWith(QStringLiteral("zemvista-cli: FORMAT must be one of ") +
                        formats.join(QStringLiteral(", ")) +
                        QStringLiteral(", dxf-tm, dxf-tm:ZONE (27, 30, … 45): ") + formatWord);
    const QString folder = parser.value(output);
    if (!QFileInfo(folder).isDir())
        return failWith(QStringLiteral("zemvista-cli: not a folder: ") + folder);
    const std::optional<TransferLimits> limits =
        landRegistry.limits(parser, TransferLimits::forFiles());
    if (!limits)
        return failWith(
            QStringLiteral("zemvista-cli: --timeout must be a number of seconds above 0: ") +
            parser.value(landRegistry.timeout));

    if (zone) {
        TkgmClient client(parser.value(landRegistry.webOrigin), parser.value(landRegistry.apiBase),
                          *landRegistry.limits(parser, TransferLimits::forRecords()));
        FolderSaveDialog dialog(QDir(folder).absolutePath());
        FileOutput fileOutput(&dialog, StandardFolders::system(), *limits);
        try {
            const ParcelFeature feature = blockingWait(client.queryParcelFeature(
                neighbourhoodId, positional.at(1).trimmed(), positional.at(2).trimmed()));
            const auto survey = surveyOf(feature, *zone);
            if (const QString *failure = std::get_if<QString>(&survey))
                return failWith(*failure);
            const ParcelSurvey &tm = std::get<ParcelSurvey>(survey);
            const QString path = blockingWait(
                fileOutput.saveDownload(ParcelFileNames::nationalGridDxf(feature.record, tm.zone),
                                        ParcelDxf::write(feature.record, tm)));
            printLine(QDir::toNativeSeparators(path).toUtf8());
            return 0;
        } catch (const std::exception &e) {
            return failWith(QString::fromUtf8(e.what()));
        }
    }

    // The three identifiers are all the download needs, so no parcel query is spent on it.
    ParcelRecord record;
    record.mahalleId = neighbourhoodId;
    record.adaNo = positional.at(1).trimmed();
    record.parselNo = positional.at(2).trimmed();

    const TkgmClient client(parser.value(landRegistry.webOrigin),
                            parser.value(landRegistry.apiBase));
    const std::optional<QString> fileName = TkgmClient::parcelFileName(record, formatWord);
    const std::optional<QString> url = client.parcelDownloadUrl(record, formatWord);

    FolderSaveDialog dialog(QDir(folder).absolutePath());
    FileOutput fileOutput(&dialog, StandardFolders::system(), *limits);
    try {
        const SavedDownload saved = blockingWait(fileOutput.fetchAndSave(
            {.referer = client.webOrigin() + u'/', .fileName = fileName, .url = url.value()}));
        printLine(QDir::toNativeSeparators(saved.savedPath).toUtf8());
        if (saved.repair)
            printLine(repairLine(saved));
        if (!saved.notRepaired.isEmpty())
            failWith(QStringLiteral("zemvista-cli: ") + saved.notRepaired);
        return 0;
    } catch (const std::exception &e) {
        return failWith(QString::fromUtf8(e.what()));
    }
}
