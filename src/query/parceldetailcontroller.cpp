/*
 * Turns one ParcelRecord into what the detail view shows, namely a title, a summary, chips and
 * titled sections of non-blank rows, and downloads the parcel's file in a chosen format. download
 * checks the identifiers and services, fetches and saves through FileOutput and reports the
 * outcome to telemetry. On success it asks the view for a repair sheet and waits until
 * finishRepairSheet marks that sheet closed. Sheets are numbered from m_lastSheet and closings are
 * collected in m_closedSheets, so several downloads can each wait for their own sheet. Every await
 * is followed by a QPointer check because the controller may be destroyed in the meantime.
 */
#include "parceldetailcontroller.h"

#include "querylog.h"
#include "signalordestruction.h"

#include <fileoutput.h>
#include <tkgmclient.h>

#include <QElapsedTimer>

#include <exception>
#include <optional>

namespace {

// Fills in a missing ada or parsel number in the title: no ada and parsel 12 gives "- / 12".
QString dashIfAbsent(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("-");
}

// A value that is present but holds only white space counts as absent, so its row is dropped.
bool isShown(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

std::optional<QString> decimal(const std::optional<qint64> &number)
{
    return number ? std::optional<QString>(QString::number(*number)) : std::nullopt;
}

QVariantMap chip(const QString &icon, const QString &text)
{
    return {{QStringLiteral("icon"), icon}, {QStringLiteral("text"), text}};
}

struct DetailRow
{
    QString label;
    std::optional<QString> value;
    QString suffix;
};

// Keeps only the shown rows and appends the suffix to each value, so an area of 350 becomes "350
// m²". A section with no shown rows comes back as an invalid QVariant, which sections() leaves
// out.
QVariant section(const QString &title, const QString &icon, const QList<DetailRow> &candidates)
{
    QVariantList rows;
    for (const DetailRow &row : candidates) {
        if (!isShown(row.value))
            continue;
        rows.append(QVariantMap{{QStringLiteral("label"), row.label},
                                {QStringLiteral("value"), *row.value + row.suffix}});
    }
    if (rows.isEmpty())
        return {};
    return QVariantMap{{QStringLiteral("title"), title},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("rows"), rows}};
}

const QString squareMetres = QStringLiteral(" m²");

}  // namespace

ParcelDetailController::ParcelDetailController(QObject *parent) : QObject(parent) {}

void ParcelDetailController::setRecord(const ParcelRecord &record)
{
    // An equal record emits nothing, so the view does not redraw for a repeated assignment.
    if (record == m_record)
        return;
    m_record = record;
    Q_EMIT recordChanged();
}

QVariant ParcelDetailController::recordValue() const
{
    return QVariant::fromValue(m_record);
}

void ParcelDetailController::setRecordValue(const QVariant &record)
{
    // Anything else is logged, and the current record is kept.
    if (record.metaType() == QMetaType::fromType<ParcelRecord>())
        setRecord(record.value<ParcelRecord>());
    else
        qCWarning(zemvistaQuery) << "parcel detail view given something else than a record";
}

void ParcelDetailController::setClient(TkgmClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
    Q_EMIT servicesChanged();
}

void ParcelDetailController::setFileOutput(FileOutput *fileOutput)
{
    if (fileOutput == m_fileOutput)
        return;
    m_fileOutput = fileOutput;
    Q_EMIT servicesChanged();
}

void ParcelDetailController::setTelemetry(Telemetry *telemetry)
{
    if (telemetry == m_telemetry)
        return;
    m_telemetry = telemetry;
    Q_EMIT servicesChanged();
}

QString ParcelDetailController::title() const
{
    return dashIfAbsent(m_record.adaNo) + QStringLiteral(" / ") + dashIfAbsent(m_record.parselNo);
}

QString ParcelDetailController::summary() const
{
    return m_record.ozet.value_or(QString());
}

QVariantList ParcelDetailController::chips() const
{
    QVariantList chips;
    // Chips appear in the order area, kind, sheet, each only when its field is present.
    if (m_record.alan)
        chips.append(chip(QStringLiteral("straighten"), *m_record.alan + squareMetres));
    if (m_record.nitelik)
        chips.append(chip(QStringLiteral("category"), *m_record.nitelik));
    if (m_record.pafta)
        chips.append(chip(QStringLiteral("map"), QStringLiteral("Pafta: ") + *m_record.pafta));
    return chips;
}

QVariantList ParcelDetailController::sections() const
{
    const ParcelRecord &r = m_record;
    // Each section drops its blank rows, and a section left empty is invalid; the loop below keeps
    // only the valid ones, so a record with no ids gives two sections.
    const QVariantList all = {
        section(QStringLiteral("Konum"), QStringLiteral("place"),
                {{QStringLiteral("İl"), r.ilAd, {}},
                 {QStringLiteral("İlçe"), r.ilceAd, {}},
                 {QStringLiteral("Mahalle"), r.mahalleAd, {}},
                 {QStringLiteral("Mevki"), r.mevkii, {}}}),
        section(QStringLiteral("Tapu / Kadastro"), QStringLiteral("description"),
                {{QStringLiteral("Ada No"), r.adaNo, {}},
                 {QStringLiteral("Parsel No"), r.parselNo, {}},
                 {QStringLiteral("Pafta"), r.pafta, {}},
                 {QStringLiteral("Nitelik"), r.nitelik, {}},
                 {QStringLiteral("Alan"), r.alan, squareMetres},
                 {QStringLiteral("Durum"), r.durum, {}},
                 {QStringLiteral("Zemin"), r.zeminKmdurum, {}}}),
        section(QStringLiteral("Kimlikler"), QStringLiteral("badge"),
                {{QStringLiteral("Mahalle ID"), decimal(r.mahalleId), {}},
                 {QStringLiteral("İlçe ID"), decimal(r.ilceId), {}},
                 {QStringLiteral("İl ID"), decimal(r.ilId), {}}}),
    };
    QVariantList shown;
    for (const QVariant &s : all) {
        if (s.isValid())
            shown.append(s);
    }
    return shown;
}

QVariantList ParcelDetailController::formats()
{
    const auto format = [](const char *label, const char *word, const char *icon, bool filled) {
        return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)},
                           {QStringLiteral("format"), QString::fromLatin1(word)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("filled"), filled}};
    };
    // Only the first format, DXF, is marked filled.
    return {format("DXF", "dxf", "architecture", true),
            format("PDF", "pdf", "picture_as_pdf", false), format("KML", "kml", "public", false),
            format("GeoJSON", "geojson", "data_object", false),
            format("SHAPE", "shape", "layers", false)};
}

void ParcelDetailController::startDownload(const QString &format)
{
    // The task is dropped; the coroutine carries on alone and reports through its signals.
    download(format);
}

QCoro::Task<> ParcelDetailController::download(QString format)
{
    // The ids feed the file name, the url and the report; without them the user gets a snackbar
    // message and nothing is fetched.
    if (!m_record.mahalleId || !m_record.adaNo || !m_record.parselNo) {
        Q_EMIT snackBarRequested(missingIdentifiersText);
        co_return;
    }
    // A missing service is a setup error, so it is only logged and the user sees nothing.
    if (!m_client || !m_fileOutput) {
        qCWarning(zemvistaQuery) << "parcel detail view has no land-registry client or file output";
        co_return;
    }
    setDownloadingFormat(format);
    QElapsedTimer stopwatch;
    stopwatch.start();

    const QString name = *TkgmClient::parcelFileName(m_record, format);
    const QString url = *m_client->parcelDownloadUrl(m_record, format);

    DownloadReport report;
    report.format = format;
    report.mahalleId = *m_record.mahalleId;
    report.ada = *m_record.adaNo;
    report.parsel = *m_record.parselNo;
    report.fileName = name;

    FetchRequest request;
    // The referer is the registry's web origin with a trailing slash.
    request.referer = m_client->webOrigin() + QLatin1Char('/');
    request.fileName = name;
    request.url = url;
    request.method = QStringLiteral("GET");

    QPointer<ParcelDetailController> self(this);
    // Held apart from the view: a download whose view has closed is still reported.
    const QPointer<Telemetry> telemetry = m_telemetry;
    std::optional<SavedDownload> saved;
    try {
        saved = co_await m_fileOutput->fetchAndSave(std::move(request));
    } catch (const std::exception &error) {
        report.errorMessage = QString::fromUtf8(error.what());
    }
    report.durationMs = stopwatch.elapsed();
    // On success the report gets the size and, when FileOutput repaired a DXF, the repair counts.
    if (saved) {
        report.success = true;
        // The download's own name, not whatever the user called the file on disk.
        report.fileName = saved->offeredName;
        report.fileSize = saved->bytes.size();
        report.dxfRepaired = saved->repair.has_value();
        if (saved->repair) {
            report.nanFixed = saved->repair->nanFixed;
            report.coordsTransformed = saved->repair->coordsTransformed;
        }
    }

    // The report goes out before the sheet is shown, so its timing ends at the save and not when
    // the user closes the sheet.
    co_await sendDownloadReport(telemetry, report);
    if (!self) {
        qCDebug(zemvistaQuery) << "download of" << format << "finished after its view was closed";
        co_return;
    }
    if (saved) {
        // Each sheet gets a new number, so closing an earlier download's sheet does not end this
        // wait.
        const int sheet = ++m_lastSheet;
        Q_EMIT repairSheetRequested(QVariant::fromValue(*saved), sheet);
        // The saved bytes are released before the possibly long wait for the sheet.
        saved.reset();
        // Loops because repairSheetClosed fires for every sheet; the wait ends once this sheet's
        // number is in the closed set or the controller is destroyed.
        while (self && !self->m_closedSheets.contains(sheet))
            co_await SignalOrDestruction(this, &ParcelDetailController::repairSheetClosed);
        if (!self)
            co_return;
        // The number is removed so the closed set does not grow with each download.
        m_closedSheets.remove(sheet);
    } else {
        Q_EMIT snackBarRequested(downloadErrorPrefix + report.errorMessage.value_or(QString()));
    }
    // Reached after the sheet closes on success, or right after the error message otherwise, so
    // the downloading state lasts until then.
    setDownloadingFormat({});
}

void ParcelDetailController::finishRepairSheet(int sheet)
{
    // The number is stored before the signal, so the waiting download finds its sheet closed when
    // it resumes.
    m_closedSheets.insert(sheet);
    Q_EMIT repairSheetClosed();
}

QCoro::Task<> ParcelDetailController::sendDownloadReport(QPointer<Telemetry> telemetry,
                                                         DownloadReport report)
{
    if (telemetry)
        co_await telemetry->reportDownload(std::move(report));
}

void ParcelDetailController::setDownloadingFormat(const QString &format)
{
    // An unchanged format emits nothing.
    if (format == m_downloadingFormat)
        return;
    m_downloadingFormat = format;
    Q_EMIT downloadingFormatChanged();
}
