// What the commands of zemvista-cli share: failing with one line, waiting for a task, the
// land-registry address options and the repair's figures as JSON.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <transferlimits.h>

#include <exception>
#include <optional>

struct DxfRepairResult;

// Prints text as one line on stderr and gives the exit status of every failure.
int failWith(const QString &text);
// Writes a line to stdout and flushes it, so scripts see it at once.
void printLine(const QByteArray &line);

// The parser's help with the command word in the usage line, which the parser itself leaves out.
QString commandHelp(const QCommandLineParser &parser, const QString &synopsis);

// --web-origin, --api-base and --timeout, defaulting to the build settings.
struct LandRegistryOptions {
    LandRegistryOptions();
    void addTo(QCommandLineParser &parser) const;
    // `defaults` with the time-out given; nothing when it is not a number of seconds above 0.
    [[nodiscard]] std::optional<TransferLimits> limits(const QCommandLineParser &parser,
                                                       TransferLimits defaults) const;

    QCommandLineOption webOrigin;
    QCommandLineOption apiBase;
    QCommandLineOption timeout;
};

// nanFixed, coordsTransformed, projected, origin and scales (null when not projected), bounds.
QJsonObject repairStatistics(const DxfRepairResult &result);

namespace CliDetail {
template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error,
                      QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}
} // namespace CliDetail

// A command-line tool may wait in a local event loop; the libraries never do. Errors the
// task raises are raised here. (QCoro::waitFor in QCoro 0.8 drops them.)
template<typename T>
T runToCompletion(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::Task<> runner = CliDetail::runInto(std::move(task), result, error, loop);
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
