/*
 * Answers every request at once with a free name in the fixed folder. The title and the suggested
 * folder are ignored.
 */
#include "foldersavedialog.h"

#include "fileoutput.h"

FolderSaveDialog::FolderSaveDialog(QString folder) : m_folder(std::move(folder)) {}

QCoro::Task<std::optional<QString>> FolderSaveDialog::askSavePath(QString, QString suggestedName,
                                                                  QString)
{
    co_return FileOutput::uniqueFilePath(m_folder, suggestedName);
}
