// The "Toplu İndirme" page's state and actions: the chosen CSV file, folder and formats, the
// rows' table, starting, stopping and resuming a BatchRunner, and what the page says when
// a run ends.
#pragma once

#include "batchrowmodel.h"
#include "batchrunner.h"

#include <answercache.h>
#include <tkgmclient.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

class BatchController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TkgmClient *client READ client WRITE setClient NOTIFY servicesChanged)
    Q_PROPERTY(AnswerCache *cache READ cache WRITE setCache NOTIFY servicesChanged)
    Q_PROPERTY(QString inputPath READ inputPath WRITE setInputPath NOTIFY choicesChanged)
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY choicesChanged)
    Q_PROPERTY(QStringList formats READ formats WRITE setFormats NOTIFY choicesChanged)
    // The least time between two requests; from the setting batch/paceSeconds (1.5 s).
    Q_PROPERTY(
        int paceMilliseconds READ paceMilliseconds WRITE setPaceMilliseconds NOTIFY choicesChanged)
    Q_PROPERTY(RunState runState READ runState NOTIFY runChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY runChanged)
    // The folder holds a batch that stopped before its end: starting goes on with it.
    Q_PROPERTY(bool resumable READ isResumable NOTIFY runChanged)
    Q_PROPERTY(BatchRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY runChanged)
    Q_PROPERTY(double progress READ progress NOTIFY runChanged)
    Q_PROPERTY(QString countsText READ countsText NOTIFY runChanged)
    Q_PROPERTY(QString message READ message NOTIFY runChanged)
    // "error", "info" or "neutral", as NoticePanel takes it.
    Q_PROPERTY(QString messageTone READ messageTone NOTIFY runChanged)

public:
    enum class RunState { Idle, Running, Stopping, Ended };
    Q_ENUM(RunState)

    explicit BatchController(QObject *parent = nullptr);
    ~BatchController() override;

    [[nodiscard]] TkgmClient *client() const { return m_client; }
    void setClient(TkgmClient *client);
    [[nodiscard]] AnswerCache *cache() const { return m_cache; }
    void setCache(AnswerCache *cache);

    [[nodiscard]] QString inputPath() const { return m_inputPath; }
    void setInputPath(const QString &path);
    [[nodiscard]] QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    [[nodiscard]] QStringList formats() const { return m_formats; }
    void setFormats(const QStringList &formats);
    [[nodiscard]] int paceMilliseconds() const { return m_paceMilliseconds; }
    void setPaceMilliseconds(int milliseconds);

    [[nodiscard]] RunState runState() const { return m_runState; }
    [[nodiscard]] bool canStart() const;
    [[nodiscard]] bool isResumable() const { return m_resumable; }
    [[nodiscard]] BatchRowModel *rows() { return &m_rows; }
    [[nodiscard]] int rowCount() const { return m_rows.rowCount(); }
    [[nodiscard]] double progress() const;
    [[nodiscard]] QString countsText() const;
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] QString messageTone() const { return m_messageTone; }

    // From the file and folder dialogs.
    Q_INVOKABLE void chooseInput(const QUrl &url);
    Q_INVOKABLE void chooseFolder(const QUrl &url);
    Q_INVOKABLE void setFormatChosen(const QString &format, bool chosen);
    // Starts a batch, or goes on with the folder's stopped one.
    Q_INVOKABLE void start();
    // Ends the run after the request under way.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void openFolder() const;

Q_SIGNALS:
    void servicesChanged();
    void choicesChanged();
    void runChanged();

private:
    QCoro::Task<> runBatch(BatchRunner *runner);
    void preview();
    // What the page says before a run: a problem with the file, or a batch to go on with.
    void showChoices();
    void setMessage(const QString &text, const QString &tone);
    void setRunState(RunState state);

    QPointer<TkgmClient> m_client;
    QPointer<AnswerCache> m_cache;
    QString m_inputPath;
    QString m_folder;
    QStringList m_formats{QStringLiteral("dxf")};
    int m_paceMilliseconds;
    RunState m_runState = RunState::Idle;
    bool m_resumable = false;
    BatchRowModel m_rows{this};
    QPointer<BatchRunner> m_runner;
    BatchCounts m_counts;
    QString m_inputProblem;
    QString m_message;
    QString m_messageTone = QStringLiteral("neutral");
};
