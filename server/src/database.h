// The database as the services use it: a few worker threads, each with its own connection
// (one for SQLite, whose writes are serial anyway; several for PostgreSQL), taking jobs from
// one queue. A job is a function of the Store that runs inside a transaction; jobs that queue
// up while a transaction runs are committed together in the next one, and each job's result
// is handed back only after its transaction has committed. A batch that fails is rolled back
// and its jobs are run again one by one, so one job's failure is only its own.
//
//   auto job = database.run([key](Store &store) { return store.findUser(key); });
//   const std::optional<UserRecord> user = co_await std::move(job);
//
// Throughout the service, what is awaited is made in a statement of its own and then awaited
// by name: GCC 12 destroys temporaries of a co_await expression twice (capturing lambdas,
// copies made by ?:, converted arguments).
//
// A job may run more than once: it must read its inputs from its captures, not from the clock
// or other outside state, and leave side effects such as log lines to the caller.
#pragma once

#include "databasetarget.h"
#include "store.h"

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Database final
{
    Q_DISABLE_COPY_MOVE(Database)

public:
    // A read-only database serves reports: with SQLite it is a second connection that reads
    // beside the writer, so a long report holds up no sign-in or telemetry.
    Database(DatabaseTarget target, int connections, bool readOnly = false);
    ~Database();

    [[nodiscard]] Store::Dialect dialect() const;
    [[nodiscard]] const DatabaseTarget &target() const { return m_target; }

    // A probe's success says nothing of the work's: it does not end writesFailing().
    enum class Purpose { Work, Probe };

    template <typename Fn>
    auto run(Fn fn, Purpose purpose = Purpose::Work)
        -> QCoro::Task<std::invoke_result_t<Fn, Store &>>;

    // Whether a job's write failed for want of storage (a full disk, an I/O error, a database
    // that takes no writes) within the last `window`, and no job's write has succeeded since.
    // A small probe may still fit where the work's writes no longer do.
    [[nodiscard]] bool writesFailing(std::chrono::milliseconds window) const;

    // Finishes the jobs already queued, then closes the connections. Jobs submitted later fail.
    void stop();

private:
    struct Job
    {
        Purpose purpose = Purpose::Work;
        std::function<void(Store &)> work;
        std::function<void()> done;
        std::function<void(std::exception_ptr)> failed;
    };

    void enqueue(Job job);
    void workerLoop(int index);
    std::unique_ptr<Store> open(const QString &connectionName, QString *error);
    void runBatch(std::unique_ptr<Store> &store, const QString &connectionName,
                  std::vector<Job> &batch);
    void checkpointIfPending(Store &store);

    const DatabaseTarget m_target;
    const bool m_readOnly;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    bool m_checkpointPending = false;  // SQLite's single writer thread only
    // Steady-clock milliseconds of the last storage failure of a job; 0 after a success.
    std::atomic<qint64> m_storageFailedAt{0};
    std::vector<std::thread> m_threads;
};

namespace detail {
// Kept apart from Database::run, which is no coroutine: GCC 12 mishandles closures passed by
// value into a coroutine frame (their captures end up owned twice).
template <typename T>
QCoro::Task<T> awaitJob(QFuture<T> future)
{
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}
}  // namespace detail

template <typename Fn>
auto Database::run(Fn fn, Purpose purpose) -> QCoro::Task<std::invoke_result_t<Fn, Store &>>
{
    using T = std::invoke_result_t<Fn, Store &>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    Job job;
    job.purpose = purpose;
    if constexpr (std::is_void_v<T>) {
        job.work = [fn = std::move(fn)](Store &store) {
            fn(store);
        };
        job.done = [promise] {
            promise->finish();
        };
    } else {
        auto value = std::make_shared<std::optional<T>>();
        job.work = [fn = std::move(fn), value](Store &store) {
            value->emplace(fn(store));
        };
        job.done = [promise, value] {
            promise->addResult(std::move(**value));
            promise->finish();
        };
    }
    job.failed = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    enqueue(std::move(job));
    return detail::awaitJob<T>(std::move(future));
}
