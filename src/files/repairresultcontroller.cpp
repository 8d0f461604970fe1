/*
 * Keeps the variant handed over by QML and rebuilds the report from it on every set.
 */
#include "repairresultcontroller.h"

#include "fileslog.h"

RepairResultController::RepairResultController(QObject *parent) : QObject(parent) {}

void RepairResultController::setDownload(const QVariant &download)
{
    m_download = download;
    // Any other value, a null variant included, gives an empty report. Only a valid variant of
    // another type is logged.
    if (download.canConvert<SavedDownload>()) {
        m_report = RepairReport::fromDownload(download.value<SavedDownload>());
    } else {
        if (download.isValid())
            qCWarning(lcFiles) << "not a saved download:" << download.metaType().name();
        m_report = RepairReport();
    }
    // Emitted on every set, even when the value is unchanged.
    Q_EMIT downloadChanged();
}
