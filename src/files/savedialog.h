// Where the user chooses the path of a file about to be saved. FileOutput talks to the
// platform's dialog through this, so that other front ends (and tests) can answer for it.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class SaveDialog
{
public:
    virtual ~SaveDialog();

    // The chosen path, or nothing when the user cancelled or closed the dialog. An empty
    // initialFolder leaves the platform's default folder. The dialog adds no extension and
    // has already asked before an existing file is overwritten.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> askSavePath(
        QString title, QString suggestedName, QString initialFolder) = 0;
};
