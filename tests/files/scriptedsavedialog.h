// Answers the save dialog from the test's script and remembers what it was asked.
#pragma once

#include <savedialog.h>

#include <QList>
#include <QString>

struct SaveDialogCall
{
    QString title;
    QString suggestedName;
    QString initialFolder;
};

class ScriptedSaveDialog final : public SaveDialog
{
public:
    // The path to answer with; nothing stands for a cancelled dialog.
    std::optional<QString> answer;
    QList<SaveDialogCall> calls;

    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName,
                                                    QString initialFolder) override
    {
        calls.append({title, suggestedName, initialFolder});
        co_return answer;
    }
};
