// The repair result sheet's content: the report for the SavedDownload the sheet shows.
#pragma once

#include "repairreport.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>

// Not final: QML derives from it to create it.
class RepairResultController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A SavedDownload, as the screens hand it over.
    Q_PROPERTY(QVariant download READ download WRITE setDownload NOTIFY downloadChanged)
    Q_PROPERTY(RepairReport report READ report NOTIFY downloadChanged)

public:
    explicit RepairResultController(QObject *parent = nullptr);

    [[nodiscard]] QVariant download() const { return m_download; }
    void setDownload(const QVariant &download);
    [[nodiscard]] RepairReport report() const { return m_report; }

Q_SIGNALS:
    void downloadChanged();

private:
    QVariant m_download;
    RepairReport m_report;
};
