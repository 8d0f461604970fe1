/*
 * Turns one SavedDownload into the ready texts and icons of the result sheet. The header depends
 * on whether the arrived name ends in .dxf and whether a reason for skipping the repair was given.
 * Rows are added only when repair figures are present, in a fixed order, some of them conditional.
 * rowList hands the rows to QML as maps.
 */
#include "repairreport.h"

#include <dxfnumber.h>

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace {

// Wraps formatFixed's std::string result as a QString with the given number of decimals.
QString fixed(double value, int decimals)
{
    return QString::fromStdString(formatFixed(value, decimals));
}

}  // namespace

RepairReport RepairReport::fromDownload(const SavedDownload &download)
{
    RepairReport report;
    // The name the file arrived under decided the repair; the one it was saved under may end
    // in anything the user typed.
    const QString treatedAs =
        download.offeredName.isEmpty() ? download.fileName : download.offeredName;
    // The check ignores case, so "Parsel.DXF" counts as a DXF file. An empty offeredName falls
    // back to the saved name.
    report.dxf = treatedAs.toLower().endsWith(u".dxf");
    report.notice = download.notRepaired;
    // A DXF file saved as it came must not be called repaired.
    if (!report.dxf)
        report.title = QStringLiteral("Dosya kaydedildi");
    else if (report.notice.isEmpty())
        report.title = QStringLiteral("DXF düzeltildi ve kaydedildi");
    else
        report.title = QStringLiteral("DXF düzeltilmeden kaydedildi");
    report.headerIcon = report.dxf ? QStringLiteral("architecture") : QStringLiteral("description");
    report.fileName = download.fileName;
    report.heading = QStringLiteral("Uygulanan düzeltmeler");
    report.headingIcon = QStringLiteral("auto_fix_high");
    report.savedPath = download.savedPath;
    report.folder = QDir::toNativeSeparators(QFileInfo(download.savedPath).path());

    // Without repair figures the report keeps repaired false and no rows.
    if (!download.repair)
        return report;
    report.repaired = true;
    const DxfRepairResult &repair = *download.repair;
    // The coordinate row always comes first in a repaired report, even when the count is 0.
    report.rows.append(
        {QStringLiteral("transform"),
         QString::number(repair.coordsTransformed) + QStringLiteral(" koordinat dönüştürüldü")});
    // The row for NaN values appears only when at least one was replaced.
    if (repair.nanFixed > 0) {
        report.rows.append({QStringLiteral("healing"),
                            QString::number(repair.nanFixed) +
                                QStringLiteral(" adet NaN değeri 0.0 olarak düzeltildi")});
    }
    const GeoTransform &transform = repair.transform;
    // The projection, size and centre rows appear only for projected coordinates. Size is the
    // bounds' extent, e.g. minX 10 and maxX 35.5 give "25.50 m".
    if (transform.projected) {
        report.rows.append({QStringLiteral("public"),
                            QStringLiteral("Coğrafi koordinatlar yerel metrik sisteme projekte "
                                           "edildi")});
        const DxfBounds &bounds = transform.bounds;
        report.rows.append({QStringLiteral("straighten"),
                            QStringLiteral("Parsel boyutu: ") +
                                fixed(bounds.maxX - bounds.minX, 2) + QStringLiteral(" m × ") +
                                fixed(bounds.maxY - bounds.minY, 2) + QStringLiteral(" m")});
        // The centre row needs both origin latitude and longitude, written with 6 decimals.
        if (transform.originLat && transform.originLon) {
            report.rows.append({QStringLiteral("my_location"),
                                QStringLiteral("Merkez: ") + fixed(*transform.originLat, 6) +
                                    QStringLiteral(", ") + fixed(*transform.originLon, 6)});
        }
    }
    // The viewport row always closes a repaired report.
    report.rows.append({QStringLiteral("fit_screen"),
                        QStringLiteral("VPORT görünüm merkezi & sınırlar yeniden hesaplandı")});
    return report;
}

// Converts each row to a map with "icon" and "text" keys, the form QML reads, keeping the row
// order.
QVariantList RepairReport::rowList() const
{
    QVariantList list;
    for (const RepairReportRow &row : rows)
        list.append(
            QVariantMap{{QStringLiteral("icon"), row.icon}, {QStringLiteral("text"), row.text}});
    return list;
}
