// What the commands of zemvista-cli share: failing with one line, waiting for a task, the
// land-registry address options and the repair's figures as JSON.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <blockingwait.h>
#include <transferlimits.h>

#include <optional>

struct DxfRepairResult;

// Prints text as one line on stderr and gives the exit status of every failure.
int failWith(const QString &text);
// Writes a line to stdout and flushes it, so scripts see it at once.
void printLine(const QByteArray &line);

// The parser's help with the command word in the usage line, which the parser itself leaves out.
QString commandHelp(const QCommandLineParser &parser, const QString &synopsis);

// --web-origin, --api-base and --timeout, defaulting to the build settings.
struct LandRegistryOptions
{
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
