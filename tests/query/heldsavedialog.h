// A save dialog that answers with a path in one folder, for each file only once the test
// lets it go; a test can hold a download in its save step for as long as it likes.
#pragma once

#include <savedialog.h>

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTimer>

class HeldSaveDialog final : public QObject, public SaveDialog
{
    Q_OBJECT

public:
    explicit HeldSaveDialog(QString folder) : m_folder(std::move(folder)) {}

    // While holding, every dialog stays open until its file name is released.
    bool holding = false;
    QStringList asked;

    void release(const QString &suggestedName) { m_released.insert(suggestedName); }

    QCoro::Task<std::optional<QString>> askSavePath(QString, QString suggestedName,
                                                    QString) override
    {
        asked.append(suggestedName);
        Q_EMIT opened();
        while (holding && !m_released.contains(suggestedName))
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return m_folder + QLatin1Char('/') + suggestedName;
    }

Q_SIGNALS:
    void opened();

private:
    QString m_folder;
    QSet<QString> m_released;
};
