// zemvista-cli download: a parcel's file as the detail view downloads it (the parcel file
// name, the download address, a plain GET with the web application as referer, the DXF
// repair), saved into a folder under a free name instead of through the save dialog.
#include "commands.h"

#include <fileoutput.h>
#include <foldersavedialog.h>
#include <parcelrecord.h>
#include <tkgmclient.h>

#include <buildsettings.h>

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

const QStringList formats{QStringLiteral("dxf"), QStringLiteral("pdf"), QStringLiteral("kml"),
                          QStringLiteral("geojson"), QStringLiteral("shape")};

// The error's text form as one line on stderr; the exit status of every failure.
int fail(const QString &text)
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

QCoro::Task<> runInto(QCoro::Task<SavedDownload> task, std::optional<SavedDownload> &result,
                      std::exception_ptr &error, QEventLoop &loop)
{
    try {
        SavedDownload saved = co_await std::move(task);
        result.emplace(std::move(saved));
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}

// A command-line tool may wait in a local event loop; the library itself never does.
SavedDownload wait(QCoro::Task<SavedDownload> task)
{
    QEventLoop loop;
    std::optional<SavedDownload> result;
    std::exception_ptr error;
    QCoro::Task<> runner = runInto(std::move(task), result, error, loop);
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

QJsonValue optionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QByteArray repairLine(const SavedDownload &saved)
{
    const DxfRepairResult &repair = *saved.repair;
    const GeoTransform &t = repair.transform;
    const QJsonObject bounds{{QStringLiteral("minX"), t.bounds.minX},
                             {QStringLiteral("minY"), t.bounds.minY},
                             {QStringLiteral("maxX"), t.bounds.maxX},
                             {QStringLiteral("maxY"), t.bounds.maxY}};
    const QJsonObject report{
        {QStringLiteral("fileName"), saved.fileName},
        {QStringLiteral("savedPath"), saved.savedPath},
        {QStringLiteral("nanFixed"), qint64(repair.nanFixed)},
        {QStringLiteral("coordsTransformed"), qint64(repair.coordsTransformed)},
        {QStringLiteral("projected"), t.projected},
        {QStringLiteral("originLon"), optionalNumber(t.originLon)},
        {QStringLiteral("originLat"), optionalNumber(t.originLat)},
        {QStringLiteral("metresPerDegreeLon"), optionalNumber(t.metresPerDegreeLon)},
        {QStringLiteral("metresPerDegreeLat"), optionalNumber(t.metresPerDegreeLat)},
        {QStringLiteral("bounds"), bounds},
    };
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
                       "one JSON line with the repair's figures.\nFailures go to standard "
                       "error as the error's text, with exit status 1.\nFormats: ") +
        formats.join(QStringLiteral(", ")));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The folder to save into."),
                                    QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption webOrigin(
        QStringLiteral("web-origin"),
        QStringLiteral("Origin of the land registry's web application, sent as the referer "
                       "(default %1).")
            .arg(QLatin1String(BuildSettings::tkgmWebOrigin)),
        QStringLiteral("URL"), QString::fromUtf8(BuildSettings::tkgmWebOrigin));
    const QCommandLineOption apiBase(QStringLiteral("api-base"),
                                     QStringLiteral("Base address of the GIS web API (default %1).")
                                         .arg(QLatin1String(BuildSettings::tkgmApiBase)),
                                     QStringLiteral("URL"),
                                     QString::fromUtf8(BuildSettings::tkgmApiBase));
    parser.addOption(help);
    parser.addOption(output);
    parser.addOption(webOrigin);
    parser.addOption(apiBase);
    parser.addPositionalArgument(QStringLiteral("MAHALLE_ID"),
                                 QStringLiteral("The neighbourhood's id (an integer)."));
    parser.addPositionalArgument(QStringLiteral("ADA"), QStringLiteral("Block number."));
    parser.addPositionalArgument(QStringLiteral("PARSEL"), QStringLiteral("Parcel number."));
    parser.addPositionalArgument(
        QStringLiteral("FORMAT"),
        QStringLiteral("One of ") + formats.join(QStringLiteral(", ")) + u'.');

    // The command word stands where the parser expects the program name.
    if (!parser.parse(arguments))
        return fail(QStringLiteral("zemvista-cli: ") + parser.errorText());
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        std::fputs((QStringLiteral("Usage: zemvista-cli download [-o DIR] [--web-origin URL] "
                                   "[--api-base URL] MAHALLE_ID ADA PARSEL FORMAT") +
                    text.mid(text.indexOf(u'\n')))
                       .toUtf8()
                       .constData(),
                   stdout);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 4)
        return fail(
            QStringLiteral("zemvista-cli: usage: download MAHALLE_ID ADA PARSEL FORMAT "
                           "[-o DIR]"));

    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString idText = positional.at(0).trimmed();
    bool ok = integer.match(idText).hasMatch();
    const qint64 neighbourhoodId = ok ? idText.toLongLong(&ok) : 0;
    if (!ok)
        return fail(QStringLiteral("zemvista-cli: MAHALLE_ID must be an integer: ") +
                    positional.at(0));
    const QString format = positional.at(3);
    if (!formats.contains(format))
        return fail(QStringLiteral("zemvista-cli: FORMAT must be one of ") +
                    formats.join(QStringLiteral(", ")) + QStringLiteral(": ") + format);
    const QString folder = parser.value(output);
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("zemvista-cli: not a folder: ") + folder);

    // The three identifiers are all the download needs, so no parcel query is spent on it.
    ParcelRecord record;
    record.mahalleId = neighbourhoodId;
    record.adaNo = positional.at(1).trimmed();
    record.parselNo = positional.at(2).trimmed();

    const TkgmClient client(parser.value(webOrigin), parser.value(apiBase));
    const std::optional<QString> fileName = TkgmClient::parcelFileName(record, format);
    const std::optional<QString> url = client.parcelDownloadUrl(record, format);

    QNetworkAccessManager network;
    FolderSaveDialog dialog(QDir(folder).absolutePath());
    FileOutput fileOutput(&dialog, &network);
    try {
        const SavedDownload saved = wait(fileOutput.fetchAndSave(
            {.referer = client.webOrigin() + u'/', .fileName = fileName, .url = url.value()}));
        printLine(QDir::toNativeSeparators(saved.savedPath).toUtf8());
        if (saved.repair)
            printLine(repairLine(saved));
        return 0;
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
