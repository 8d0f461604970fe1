/*
 * Shows an ownerless, non-modal save dialog and waits for it to finish without blocking the event
 * loop. It gives the first selected path, or nothing.
 */
#include "nativesavedialog.h"

#include <QFileDialog>
#include <QPointer>

#include <QCoro/QCoroSignal>

QCoro::Task<std::optional<QString>> NativeSaveDialog::askSavePath(QString title,
                                                                  QString suggestedName,
                                                                  QString initialFolder)
{
    // If the dialog is destroyed during the wait, the QPointer turns null, and the checks after
    // the await then leave it alone.
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Overwrite confirmation stays on, which is how the SaveDialog promise to ask before
    // overwriting is kept.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(QStringLiteral("Tüm dosyalar (*)"));
    if (!initialFolder.isEmpty())
        dialog->setDirectory(initialFolder);
    dialog->selectFile(suggestedName);
    // open() would make it window-modal.
    dialog->show();

    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::optional<QString> chosen;
    // A rejected or closed dialog, or one with no selection, leaves chosen empty.
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}
