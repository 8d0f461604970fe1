// A save dialog that answers with a path in one folder and remembers the names it was asked
// for; while `holding`, it keeps every dialog open, as a user still choosing would.
#pragma once

#include <savedialog.h>

#include <QCoro/QCoroTimer>

#include <QStringList>

#include <chrono>

class TestSaveDialog final : public SaveDialog
{
public:
    explicit TestSaveDialog(QString folder) : m_folder(std::move(folder)) {}

    bool holding = false;
    QStringList asked;

    QCoro::Task<std::optional<QString>> askSavePath(QString, QString suggestedName,
                                                    QString) override
    {
        asked.append(suggestedName);
        while (holding) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return m_folder + QLatin1Char('/') + suggestedName;
    }

private:
    QString m_folder;
};
