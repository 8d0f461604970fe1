// Runs a batch: for each row of the input, the neighbourhood's id (from the names through
// the unit lists, read from the answer cache first), the parcel query, then the parcel's
// files into one folder under their download names, DXF files repaired. Requests to the land
// registry are paced and a 429 or 5xx answer is asked again after a growing wait. The
// journal (batchjournal.h) and the report (batchreport.h) are kept beside the files.
//
// The batch stops cleanly, with its journal and report written, when the registry refuses
// for the day's limit, when it cannot be reached for several rows in a row, when a file
// cannot be saved, or when stop() is called; run again with `resume`, it fetches nothing
// that is already saved. Answers the cache holds within their age (records and files 7
// days, lists 30) are used without asking the registry.
#pragma once

#include "batchinput.h"
#include "batchjournal.h"
#include "batchoutcome.h"

#include <answercache.h>
#include <fileoutput.h>
#include <foldersavedialog.h>
#include <tkgmclient.h>
#include <transferlimits.h>
#include <unititem.h>

#include <QCache>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BatchReport;
class QSettings;

struct BatchOptions
{
    QString inputPath;
    QString folder;
    QStringList formats{QStringLiteral("dxf")};
    bool resume = false;
    // The least time between two requests to the land registry.
    std::chrono::milliseconds pace{1500};
    // How often a 429 or 5xx answer is asked again, first after firstBackOff, then each
    // time after twice as long.
    int retries = 3;
    std::chrono::milliseconds firstBackOff{2000};
    // Rows in a row whose answers did not arrive before the batch stops as unreachable.
    int unreachableRows = 3;
    TransferLimits fileLimits = TransferLimits::forFiles();

    static const QStringList allFormats;
    // "batch/paceSeconds", 0 to 60; a missing or unusable value keeps 1.5 s.
    [[nodiscard]] static std::chrono::milliseconds paceFromSettings(const QSettings &settings);
};

struct BatchCounts
{
    int total = 0;
    // Rows with an outcome in this run, whether saved, failed or found saved before.
    int done = 0;
    int saved = 0;
    int failed = 0;
    int fromCache = 0;
    // Estimated from this run's pace so far; absent until a row has finished.
    std::optional<qint64> secondsLeft;
};

enum class BatchEnd {
    Completed,
    CompletedWithFailures,
    DailyLimit,
    Unreachable,
    Stopped,
    Failed,
};

class BatchRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchRunner)

public:
    // The client and cache must outlive the run; the cache may be null.
    BatchRunner(TkgmClient *client, AnswerCache *cache, BatchOptions options,
                QObject *parent = nullptr);
    ~BatchRunner() override;

    // Reads the input; throws BatchInputError. run() loads it when this was not called.
    void load();
    [[nodiscard]] const QList<BatchRow> &rows() const { return m_input.rows; }
    [[nodiscard]] const BatchOptions &options() const { return m_options; }

    // Throws BatchInputError or BatchStateError before the first row; once rows run, every
    // ending is a BatchEnd.
    [[nodiscard]] QCoro::Task<BatchEnd> run();
    // Ends the run after the request under way; waits between requests end at once.
    void stop();
    [[nodiscard]] bool isStopping() const { return m_stopRequested; }

    [[nodiscard]] BatchCounts counts() const;
    // Why the run ended, for an ending other than Completed: a sentence for the user.
    [[nodiscard]] QString endMessage() const { return m_endMessage; }
    // The number of the row at which the run stopped early; 0 when it did not.
    [[nodiscard]] int stoppedAtRow() const { return m_stoppedAtRow; }
    [[nodiscard]] int requestCount() const { return m_requestCount; }

Q_SIGNALS:
    void rowStarted(int index);
    void rowFinished(int index, const BatchRowOutcome &outcome);
    void countsChanged();
    void waitEnded();

private:
    class DailyLimitReached;
    class StopRequested;
    enum class Failure { DailyLimit, Retry, Unreachable, Final, Transient };

    [[nodiscard]] QCoro::Task<BatchRowOutcome> runRow(const BatchRow &row);
    [[nodiscard]] QCoro::Task<std::optional<qint64>> resolveNeighbourhood(const BatchRow &row,
                                                                          QString &error);
    [[nodiscard]] QCoro::Task<std::optional<UnitItem>> findUnit(UnitLevel level, QString parentId,
                                                                QString typed, QString what,
                                                                QString within, QString &error);
    [[nodiscard]] QCoro::Task<QList<UnitItem>> unitList(UnitLevel level, QString parentId);
    template <typename T>
    [[nodiscard]] QCoro::Task<T> ask(std::function<QCoro::Task<T>()> call);
    [[nodiscard]] QCoro::Task<> pause(std::chrono::milliseconds duration);
    [[nodiscard]] static Failure classify(const std::exception_ptr &error);
    [[nodiscard]] static bool endsTheRun(const std::exception_ptr &error);
    [[nodiscard]] BatchRowOutcome failRow(const QString &parcel, const std::exception_ptr &error);
    [[nodiscard]] BatchRowOutcome failRow(const QString &text);
    void finishRow(int index, const BatchRowOutcome &outcome);

    QPointer<TkgmClient> m_client;
    QPointer<AnswerCache> m_cache;
    const BatchOptions m_options;
    BatchInput m_input;
    bool m_loaded = false;
    FolderSaveDialog m_dialog;
    FileOutput m_fileOutput;
    std::unique_ptr<BatchJournal> m_journal;
    std::unique_ptr<BatchReport> m_report;
    QCache<QString, QList<UnitItem>> m_lists;
    QTimer m_wait;
    QElapsedTimer m_sinceRequest;
    QElapsedTimer m_sinceStart;
    bool m_stopRequested = false;
    bool m_running = false;
    BatchCounts m_counts;
    // The row under way, as far as it has come.
    BatchRowOutcome m_current;
    int m_rowsThisRun = 0;
    int m_unreachableInARow = 0;
    int m_requestCount = 0;
    QString m_endMessage;
    int m_stoppedAtRow = 0;
};
