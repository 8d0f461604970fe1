// The screenshot renderer's save dialog: every file goes into one scratch folder at once,
// unless a scene holds the dialog open to show what the screen does meanwhile, or finds an
// older file of the offered name there, as a cancelled dialog in a busy Downloads folder does.
#pragma once

#include <fileoutput.h>
#include <savedialog.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>

#include <chrono>

class SceneSaveDialog final : public SaveDialog
{
public:
    explicit SceneSaveDialog(QString folder) : m_folder(std::move(folder)) {}

    static inline bool holding = false;
    // The next save goes to a folder of its own that already holds a file of the offered
    // name, so the file is written under the free name "… (1).ext".
    static inline bool olderFileThere = false;

    QCoro::Task<std::optional<QString>> askSavePath(QString, QString suggestedName,
                                                    QString) override
    {
        while (holding) co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (olderFileThere) {
            olderFileThere = false;
            const QString folder = m_folder + QStringLiteral("/%1/İndirilenler").arg(++m_folders);
            QDir().mkpath(folder);
            QFile older(folder + QLatin1Char('/') + suggestedName);
            if (older.open(QIODevice::WriteOnly))
                older.write("older");
            co_return FileOutput::uniqueFilePath(folder, suggestedName);
        }
        co_return m_folder + QLatin1Char('/') + suggestedName;
    }

private:
    QString m_folder;
    int m_folders = 0;
};
