/*
 * Builds the geometry card from one record and an optional outline: it projects the outline onto
 * the national grid, serves corners, areas and a fitted drawing from that projection, and saves or
 * prints files made from it. setGeometry and setZone both go through survey(), which either
 * rebuilds m_survey or stores m_problem, then emits surveyChanged. Every reader returns an empty
 * value while m_survey is absent. File actions run as coroutines: save() sets busyAction, awaits
 * FileOutput and reports the outcome as a snack bar, and printing awaits a non-modal print
 * dialog's finished signal.
 */
#include "parcelgeometrycontroller.h"

#include "querylog.h"

#include <areasummary.h>
#include <cornertable.h>
#include <labelplacement.h>
#include <mapaddress.h>
#include <mapscale.h>
#include <parceldxf.h>
#include <parcelfilenames.h>
#include <parcelreport.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPolygonF>
#include <QPrintDialog>
#include <QPrinter>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Turns the std::string that zone names come back as into a QString, read as UTF-8.
QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

}  // namespace

ParcelGeometryController::ParcelGeometryController(QObject *parent)
    : QObject(parent), m_queriedAt(QDateTime::currentDateTime())
{
}

ParcelGeometryController::~ParcelGeometryController() = default;

void ParcelGeometryController::setRecord(const ParcelRecord &record)
{
    // An equal record emits nothing, so bindings do not rebuild the area comparison for no change.
    if (record == m_record)
        return;
    m_record = record;
    Q_EMIT recordChanged();
    // The area comparison reads the record's "alan".
    Q_EMIT surveyChanged();
}

QVariant ParcelGeometryController::recordValue() const
{
    return QVariant::fromValue(m_record);
}

void ParcelGeometryController::setRecordValue(const QVariant &record)
{
    // A variant of any other type is ignored and the current record stays; setGeometryValue
    // instead clears on a wrong type.
    if (record.metaType() == QMetaType::fromType<ParcelRecord>())
        setRecord(record.value<ParcelRecord>());
}

void ParcelGeometryController::setGeometry(std::optional<ParcelGeometry> geometry)
{
    // An equal outline keeps the current survey, including a zone the user picked.
    if (geometry == m_geometry)
        return;
    m_geometry = std::move(geometry);
    // A new outline is projected in its automatic zone (nullopt), so any zone chosen for the old
    // outline is dropped.
    survey(std::nullopt);
}

QVariant ParcelGeometryController::geometryValue() const
{
    return m_geometry ? QVariant::fromValue(*m_geometry) : QVariant();
}

void ParcelGeometryController::setGeometryValue(const QVariant &geometry)
{
    // Anything that is not a ParcelGeometry, an empty QVariant included, clears the outline, and
    // the card then shows noGeometryText.
    if (geometry.metaType() == QMetaType::fromType<ParcelGeometry>())
        setGeometry(geometry.value<ParcelGeometry>());
    else
        setGeometry(std::nullopt);
}

void ParcelGeometryController::setClient(TkgmClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
    Q_EMIT servicesChanged();
}

void ParcelGeometryController::setFileOutput(FileOutput *fileOutput)
{
    if (fileOutput == m_fileOutput)
        return;
    m_fileOutput = fileOutput;
    Q_EMIT servicesChanged();
}

void ParcelGeometryController::setQueriedAt(const QDateTime &at)
{
    if (at == m_queriedAt)
        return;
    m_queriedAt = at;
    Q_EMIT recordChanged();
}

void ParcelGeometryController::survey(std::optional<TmZone> zone)
{
    // Clearing first means a failed projection or a missing outline leaves no stale survey behind;
    // surveyChanged is emitted in every case, even when nothing changed.
    m_survey.reset();
    m_problem.clear();
    if (m_geometry) {
        try {
            // The grid is made on the first projection and reused for later outlines and zone
            // changes.
            if (!m_grid)
                m_grid = std::make_unique<NationalGrid>();
            m_survey = ParcelSurvey::make(*m_geometry, zone, *m_grid);
        } catch (const std::exception &error) {
            // The exception text is kept for unavailableText, so the card can say why no
            // coordinates are shown.
            m_problem = QString::fromUtf8(error.what());
            qCWarning(lcQuery) << "outline not projected:" << m_problem;
        }
    }
    Q_EMIT surveyChanged();
}

QString ParcelGeometryController::unavailableText() const
{
    // With no survey, the projection error is preferred over the plain "no geometry" text.
    if (m_survey)
        return {};
    if (!m_problem.isEmpty())
        return QStringLiteral("Koordinatlar hesaplanamadı: ") + m_problem;
    return noGeometryText;
}

QVariantList ParcelGeometryController::zones() const
{
    QVariantList zones;
    if (!m_survey)
        return zones;
    // Only the automatic zone and its neighbours are offered; "automatic" flags the zone computed
    // for the outline, not the one chosen now.
    for (const TmZone &zone : m_survey->automaticZone.withNeighbours()) {
        zones.append(QVariantMap{{QStringLiteral("meridian"), zone.centralMeridian()},
                                 {QStringLiteral("name"), text(zone.name())},
                                 {QStringLiteral("automatic"), zone == m_survey->automaticZone}});
    }
    return zones;
}

int ParcelGeometryController::zone() const
{
    return m_survey ? m_survey->zone.centralMeridian() : 0;
}

void ParcelGeometryController::setZone(int meridian)
{
    // Ignored without a survey, and when the meridian is already the chosen one, so no
    // reprojection happens.
    if (!m_survey || meridian == zone())
        return;
    const std::optional<TmZone> chosen = TmZone::fromCentralMeridian(meridian);
    const std::vector<TmZone> allowed = m_survey->automaticZone.withNeighbours();
    // A meridian that maps to no zone, or to a zone outside the automatic one and its neighbours,
    // is logged and leaves the survey unchanged.
    if (!chosen || std::find(allowed.begin(), allowed.end(), *chosen) == allowed.end()) {
        qCWarning(lcQuery) << "zone" << meridian << "is not next to the parcel's own";
        return;
    }
    survey(chosen);
}

QString ParcelGeometryController::zoneName() const
{
    return m_survey ? text(m_survey->zone.longName()) : QString();
}

QStringList ParcelGeometryController::columns() const
{
    return m_survey ? CornerTable::headers(m_survey->zone) : QStringList();
}

QVariantList ParcelGeometryController::corners() const
{
    QVariantList corners;
    if (!m_survey)
        return corners;
    for (const SurveyCorner &corner : m_survey->corners) {
        corners.append(QVariantMap{{QStringLiteral("number"), corner.number},
                                   {QStringLiteral("cells"), CornerTable::cells(corner)},
                                   {QStringLiteral("hole"), corner.hole}});
    }
    return corners;
}

QVariantList ParcelGeometryController::measures() const
{
    QVariantList rows;
    if (!m_survey)
        return rows;
    // An AreaSummary is rebuilt on every read; measureNote builds its own as well.
    for (const AreaSummaryRow &row : AreaSummary(m_record, *m_survey).rows()) {
        rows.append(QVariantMap{{QStringLiteral("label"), row.label},
                                {QStringLiteral("value"), row.value},
                                {QStringLiteral("marked"), row.marked}});
    }
    return rows;
}

QString ParcelGeometryController::measureNote() const
{
    return m_survey ? AreaSummary(m_record, *m_survey).note() : QString();
}

QVariantMap ParcelGeometryController::layout(qreal width, qreal height) const
{
    QVariantMap result;
    // A box with no positive size gives an empty map.
    if (!m_survey || width <= 0 || height <= 0)
        return result;
    const GridBounds &bounds = m_survey->bounds;
    // The room is kept at one pixel or more, so a box smaller than the insets still gives a
    // positive scale.
    const double roomX = std::max(1.0, double(width) - insetLeft - insetRight);
    const double roomY = std::max(1.0, double(height) - insetTop - insetBottom);
    double scale = 1;
    // One scale for both axes, the smaller ratio, so the outline fits both ways; an axis with no
    // extent does not limit it (HUGE_VAL), and a single point keeps scale 1. Example: room 400 ×
    // 300 and bounds 200 wide, 50 high give min(2, 6) = 2 pixels per metre.
    if (bounds.width() > 0 || bounds.height() > 0) {
        scale = std::min(bounds.width() > 0 ? roomX / bounds.width() : HUGE_VAL,
                         bounds.height() > 0 ? roomY / bounds.height() : HUGE_VAL);
    }
    // The centre of the bounds is placed at the centre of the room.
    const double middleX = insetLeft + roomX / 2, middleY = insetTop + roomY / 2;
    const double centreY = (bounds.minY + bounds.maxY) / 2;
    const double centreX = (bounds.minX + bounds.maxX) / 2;
    // Grid y runs to the right and grid x runs upward; screen y is subtracted because it grows
    // downward.
    const auto place = [&](const GridPoint &p) {
        return QPointF(middleX + (p.y - centreY) * scale, middleY - (p.x - centreX) * scale);
    };

    QVariantList outline, holes;
    QList<QPointF> points, labels;
    QList<int> numbers;
    for (const SurveyRing &ring : m_survey->rings) {
        QPolygonF polygon;
        QPointF middle;
        for (const GridPoint &p : ring.points) {
            polygon.append(place(p));
            // The ring's middle is the mean of its placed corners, summed as they are placed; it
            // is not the area centroid.
            middle += polygon.last() / qreal(ring.points.size());
        }
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF away = polygon[i] - middle;
            const qreal length = std::hypot(away.x(), away.y());
            points.append(polygon[i]);
            // Each number label sits 14 pixels out from the corner, away from the ring's middle; a
            // corner lying exactly on the middle is pushed 14 pixels to the right.
            labels.append(polygon[i] + (length > 0 ? away / length * 14 : QPointF(14, 0)));
            // Numbers go on from the ring's firstNumber, so numbering carries across the outer
            // ring and its holes.
            numbers.append(ring.firstNumber + int(i));
        }
        // The ring is closed only after the labels are made, so the repeated first point gets no
        // second label or number.
        if (!polygon.isEmpty())
            polygon.append(polygon.first());
        outline.append(QVariant::fromValue(polygon));
        // A hole ring is in both lists: it is drawn with the outline and listed again as a hole.
        if (ring.hole)
            holes.append(QVariant::fromValue(polygon));
    }
    // The labels of all rings are adjusted in one call, so labels of different rings are handled
    // together.
    separateLabels(labels, 18);
    QVariantList corners;
    for (qsizetype i = 0; i < points.size(); ++i) {
        corners.append(QVariantMap{{QStringLiteral("x"), points[i].x()},
                                   {QStringLiteral("y"), points[i].y()},
                                   {QStringLiteral("labelX"), labels[i].x()},
                                   {QStringLiteral("labelY"), labels[i].y()},
                                   {QStringLiteral("number"), numbers[i]}});
    }
    // The bar aims at a third of the width, kept within 1 to 120 pixels, then turned into metres
    // and rounded. Example: width 600 gives 200, held to 120 pixels; at 2 pixels per metre that is
    // 60 m before rounding, and the drawn width is the rounded length times the scale.
    const double barMetres = roundLengthAtMost(std::max(1.0, std::min(120.0, width / 3)) / scale);
    result.insert(QStringLiteral("outline"), outline);
    result.insert(QStringLiteral("holes"), holes);
    result.insert(QStringLiteral("corners"), corners);
    // Above numberedCornerLimit corners the card draws no numbers, though the positions are still
    // returned.
    result.insert(QStringLiteral("numbered"), int(m_survey->corners.size()) <= numberedCornerLimit);
    result.insert(QStringLiteral("pixelsPerMetre"), scale);
    result.insert(QStringLiteral("scaleBarWidth"), barMetres * scale);
    result.insert(QStringLiteral("scaleBarText"),
                  QString::number(barMetres, 'g', 6) + QStringLiteral(" m"));
    return result;
}

QString ParcelGeometryController::tableText() const
{
    return m_survey ? CornerTable::tsv(*m_survey) : QString();
}

QUrl ParcelGeometryController::mapUrl() const
{
    return m_survey ? openStreetMapUrl(m_survey->centroid) : QUrl();
}

QString ParcelGeometryController::dataSource() const
{
    // The host of the client's API base is named; with no client, or no host in that URL, the
    // plain source name is used.
    const QString host = m_client ? QUrl(m_client->apiBase()).host() : QString();
    return host.isEmpty() ? QStringLiteral("TKGM parsel sorgusu")
                          : QStringLiteral("TKGM parsel sorgusu (") + host + u')';
}

void ParcelGeometryController::copyTable()
{
    // Without a survey there is no table, so nothing is copied and no snack bar is shown.
    if (!m_survey)
        return;
    QGuiApplication::clipboard()->setText(tableText());
    Q_EMIT snackBarRequested(copiedText);
}

void ParcelGeometryController::openMap()
{
    if (m_survey)
        QDesktopServices::openUrl(mapUrl());
}

// The start functions let QML start a coroutine and go on; the returned task is not kept, and each
// one reports its outcome through snackBarRequested.
void ParcelGeometryController::startSaveDxf()
{
    saveDxf();
}

void ParcelGeometryController::startSaveCsv()
{
    saveCsv();
}

void ParcelGeometryController::startSaveReport()
{
    saveReport();
}

void ParcelGeometryController::startPrintReport()
{
    printReport();
}

QCoro::Task<> ParcelGeometryController::saveDxf()
{
    if (!m_survey)
        co_return;
    // The DXF failure text uses downloadErrorPrefix, while CSV and PDF use saveErrorPrefix.
    co_await save(QStringLiteral("dxf-tm"),
                  ParcelFileNames::nationalGridDxf(m_record, m_survey->zone),
                  ParcelDxf::write(m_record, *m_survey), downloadErrorPrefix);
}

QCoro::Task<> ParcelGeometryController::saveCsv()
{
    if (!m_survey)
        co_return;
    co_await save(QStringLiteral("csv"), ParcelFileNames::cornerCsv(m_record, m_survey->zone),
                  CornerTable::csv(*m_survey), saveErrorPrefix);
}

QCoro::Task<> ParcelGeometryController::saveReport()
{
    if (!m_survey)
        co_return;
    // The report carries the time of the query and the data source line.
    const ParcelReport report(m_record, *m_survey, m_queriedAt, dataSource());
    co_await save(QStringLiteral("pdf"), ParcelFileNames::report(m_record), report.pdf(),
                  saveErrorPrefix);
}

QCoro::Task<> ParcelGeometryController::save(QString action, QString fileName, QByteArray bytes,
                                             QString errorPrefix)
{
    // Without file output, the failure is only logged: busyAction is never set and no snack bar is
    // shown.
    if (!m_fileOutput) {
        qCWarning(lcQuery) << "geometry card has no file output";
        co_return;
    }
    // The controller can be destroyed while the save is awaited, so after the await it touches no
    // member unless self is still set.
    QPointer<ParcelGeometryController> self(this);
    setBusyAction(action);
    QString outcome;
    try {
        // An exception from the save becomes the snack bar text, after errorPrefix, instead of
        // reaching the caller.
        const QString path = co_await m_fileOutput->saveDownload(fileName, bytes);
        outcome = savedPrefix + QDir::toNativeSeparators(path);
    } catch (const std::exception &error) {
        outcome = errorPrefix + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    setBusyAction({});
    Q_EMIT snackBarRequested(outcome);
}

QCoro::Task<> ParcelGeometryController::printReport()
{
    if (!m_survey)
        co_return;
    const ParcelReport report(m_record, *m_survey, m_queriedAt, dataSource());
    QPointer<ParcelGeometryController> self(this);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(ParcelReport::title + u' ' + ParcelFileNames::report(m_record));
    // The dialog has no parent; the QPointer shows whether it still exists once it has finished.
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get());
    dialog->setWindowTitle(QStringLiteral("Parsel Raporunu Yazdır"));
    dialog->setWindowModality(Qt::NonModal);
    setBusyAction(QStringLiteral("print"));
    dialog->show();
    // The print dialog's finished signal is awaited and its result code is kept.
    const int result = co_await qCoro(dialog.data(), &QPrintDialog::finished);
    if (dialog)
        dialog->deleteLater();
    // The report is painted only after Accepted; a failed paint gives a snack bar only while the
    // controller still exists.
    if (result == QDialog::Accepted && !report.paint(*printer) && self)
        Q_EMIT snackBarRequested(QStringLiteral("Yazdırılamadı."));
    if (self)
        setBusyAction({});
}

void ParcelGeometryController::setBusyAction(const QString &action)
{
    // An unchanged action emits nothing.
    if (action == m_busyAction)
        return;
    m_busyAction = action;
    Q_EMIT busyActionChanged();
}
