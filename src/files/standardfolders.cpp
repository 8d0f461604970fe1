/*
 * Looks up the platform's Downloads and Documents folders, giving each only when it exists as a
 * folder.
 */
#include "standardfolders.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::optional<QString> existingFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // An empty location, or a path that is missing or is no folder, gives nothing, and the caller
    // falls back.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

}  // namespace

StandardFolders StandardFolders::system()
{
    // Each lambda looks its folder up again on every call, not once here.
    return {[] { return existingFolder(QStandardPaths::DownloadLocation); },
            [] {
                return existingFolder(QStandardPaths::DocumentsLocation);
            }};
}
