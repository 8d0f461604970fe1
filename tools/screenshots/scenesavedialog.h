// The screenshot renderer's save dialog: every file goes into one scratch folder at once,
// unless a scene holds the dialog open to show what the screen does meanwhile.
#pragma once

#include <savedialog.h>

#include <QCoro/QCoroTimer>

#include <chrono>

class SceneSaveDialog final : public SaveDialog
{
public:
    explicit SceneSaveDialog(QString folder) : m_folder(std::move(folder)) {}

    static inline bool holding = false;

    QCoro::Task<std::optional<QString>> askSavePath(QString, QString suggestedName,
                                                    QString) override
    {
        while (holding) co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return m_folder + QLatin1Char('/') + suggestedName;
    }

private:
    QString m_folder;
};
