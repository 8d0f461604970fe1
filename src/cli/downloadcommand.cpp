// zemvista-cli download: a parcel's file as the detail view downloads it (the parcel file
// name, the download address, a plain GET with the web application as referer, the DXF
// repair), saved into a folder under a free name instead of through the save dialog.
#include "clisupport.h"
#include "commands.h"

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
        formats.join(QStringLiteral(", ")));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The folder to save into."),
                                    QStringLiteral("DIR"), QStringLiteral("."));
    const LandRegistryOptions landRegistry;
    parser.addOption(help);
    parser.addOption(output);
    landRegistry.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("MAHALLE_ID"),
                                 QStringLiteral("The neighbourhood's id (an integer)."));
    parser.addPositionalArgument(QStringLiteral("ADA"), QStringLiteral("Block number."));
    parser.addPositionalArgument(QStringLiteral("PARSEL"), QStringLiteral("Parcel number."));
    parser.addPositionalArgument(
        QStringLiteral("FORMAT"),
        QStringLiteral("One of ") + formats.join(QStringLiteral(", ")) + u'.');

    // The command word stands where the parser expects the program name.
    if (!parser.parse(arguments))
        return failWith(QStringLiteral("zemvista-cli: ") + parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(commandHelp(parser, QStringLiteral("download [-o DIR] [--web-origin URL] "
                                                      "[--api-base URL] [--timeout SECONDS] "
                                                      "MAHALLE_ID ADA PARSEL FORMAT"))
                       .toUtf8()
                       .constData(),
                   stdout);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 4)
        return failWith(
            QStringLiteral("zemvista-cli: usage: download MAHALLE_ID ADA PARSEL FORMAT "
                           "[-o DIR]"));

    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString idText = positional.at(0).trimmed();
    bool ok = integer.match(idText).hasMatch();
    const qint64 neighbourhoodId = ok ? idText.toLongLong(&ok) : 0;
    if (!ok)
        return failWith(QStringLiteral("zemvista-cli: MAHALLE_ID must be an integer: ") +
                        positional.at(0));
    const QString format = positional.at(3);
    if (!formats.contains(format))
        return failWith(QStringLiteral("zemvista-cli: FORMAT must be one of ") +
                        formats.join(QStringLiteral(", ")) + QStringLiteral(": ") + format);
    const QString folder = parser.value(output);
    if (!QFileInfo(folder).isDir())
        return failWith(QStringLiteral("zemvista-cli: not a folder: ") + folder);
    const std::optional<TransferLimits> limits =
        landRegistry.limits(parser, TransferLimits::forFiles());
    if (!limits)
        return failWith(
            QStringLiteral("zemvista-cli: --timeout must be a number of seconds above 0: ") +
            parser.value(landRegistry.timeout));

    // The three identifiers are all the download needs, so no parcel query is spent on it.
    ParcelRecord record;
    record.mahalleId = neighbourhoodId;
    record.adaNo = positional.at(1).trimmed();
    record.parselNo = positional.at(2).trimmed();

    const TkgmClient client(parser.value(landRegistry.webOrigin),
                            parser.value(landRegistry.apiBase));
    const std::optional<QString> fileName = TkgmClient::parcelFileName(record, format);
    const std::optional<QString> url = client.parcelDownloadUrl(record, format);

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
