// One file that fetchAndSave put on disk.
#pragma once

#include <dxfrepairer.h>

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <optional>

struct SavedDownload
{
    QString savedPath;
    // The name the file arrived under, before the save dialog.
    QString fileName;
    // What was written: the repaired DXF, or the file as it arrived.
    QByteArray bytes;
    // Present exactly when the file was repaired; its figures, while `bytes` above holds the
    // repaired file itself.
    std::optional<DxfRepairResult> repair;
    // Why a DXF file was saved as it arrived (a binary DXF file); empty otherwise.
    QString notRepaired;
    // The cookies the server's answer set, for a browser's store (normalised to its address).
    QList<QNetworkCookie> cookies;
};
