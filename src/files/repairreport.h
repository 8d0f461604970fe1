// What the repair result sheet shows for one saved download: the header, the report of the
// DXF repair and the folder the file went to, as ready texts and icon names.
#pragma once

#include "repairreportrow.h"
#include "saveddownload.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class RepairReport
{
    Q_GADGET
    Q_PROPERTY(bool dxf MEMBER dxf CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString headerIcon MEMBER headerIcon CONSTANT)
    Q_PROPERTY(QString fileName MEMBER fileName CONSTANT)
    Q_PROPERTY(bool repaired MEMBER repaired CONSTANT)
    Q_PROPERTY(QString heading MEMBER heading CONSTANT)
    Q_PROPERTY(QString headingIcon MEMBER headingIcon CONSTANT)
    // Each a map with "icon" and "text".
    Q_PROPERTY(QVariantList rows READ rowList CONSTANT)
    // Why a DXF file was saved without repair; empty when it was repaired or is no DXF file.
    Q_PROPERTY(QString notice MEMBER notice CONSTANT)
    Q_PROPERTY(QString folder MEMBER folder CONSTANT)
    Q_PROPERTY(QString savedPath MEMBER savedPath CONSTANT)

public:
    bool dxf = false;
    QString title;
    QString headerIcon;
    QString fileName;
    bool repaired = false;
    QString heading;
    QString headingIcon;
    // Empty when the file was not repaired.
    QList<RepairReportRow> rows;
    QString notice;
    QString folder;
    QString savedPath;

    [[nodiscard]] static RepairReport fromDownload(const SavedDownload &download);

    [[nodiscard]] QVariantList rowList() const;
};
