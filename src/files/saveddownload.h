// One file that fetchAndSave put on disk.
#pragma once

#include <dxfrepairer.h>

#include <QByteArray>
#include <QString>

#include <optional>

struct SavedDownload
{
    // The full path written: the user's choice in the save dialog, or a free name.
    QString savedPath;
    // The name written, the last part of savedPath: what the user finds in the folder, which
    // differs from offeredName when they typed another name or a "(n)" name was taken.
    QString fileName;
    // The name the file arrived under and was offered in the save dialog; it decided the repair.
    QString offeredName;
    // What was written: the repaired DXF, or the file as it arrived.
    QByteArray bytes;
    // Present exactly when the file was repaired; its figures, while `bytes` above holds the
    // repaired file itself.
    std::optional<DxfRepairResult> repair;
    // Why a DXF file was saved as it arrived (a binary DXF file); empty otherwise.
    QString notRepaired;
};
