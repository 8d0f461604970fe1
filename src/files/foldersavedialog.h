// A save "dialog" that asks nobody: every file goes into one folder under a free name.
// For front ends without a window, such as the command line.
#pragma once

#include "savedialog.h"

class FolderSaveDialog final : public SaveDialog
{
public:
    explicit FolderSaveDialog(QString folder);

    [[nodiscard]] QCoro::Task<std::optional<QString>> askSavePath(QString title,
                                                                  QString suggestedName,
                                                                  QString initialFolder) override;

private:
    const QString m_folder;
};
