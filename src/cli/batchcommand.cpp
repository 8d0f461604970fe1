// zemvista-cli batch: a CSV file of parcels downloaded into one folder, as the program's
// "Toplu İndirme" page does: paced, resumable, stopping cleanly at the registry's daily limit
// and at Ctrl-C with its state written.
#include "clisupport.h"
#include "commands.h"

#include <answercache.h>
#include <batchjournal.h>
#include <batchreport.h>
#include <batchrunner.h>
#include <tkgmclient.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Exit statuses of a batch beyond 0 (every row saved) and 1 (nothing could run).
constexpr int someRowsFailed = 2;
constexpr int unreachable = 69;  // EX_UNAVAILABLE
constexpr int dailyLimit = 75;   // EX_TEMPFAIL: the same command works again later
// 130 is the shell's status for a process ended by SIGINT (128 + 2); it is used for either a
// Ctrl-C or a termination stop.
constexpr int interrupted = 130;

// Every batch error carries the same prefix, and the status returned is whatever failWith returns.
int fail(const QString &text)
{
    return failWith(QStringLiteral("zemvista-cli batch: ") + text);
}

// Decides whether the progress line, which relies on a carriage return and an ANSI erase, is
// drawn; a piped or redirected stderr gets none.
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(fileno(stderr));
#endif
}

void printError(const QString &text)
{
    std::fputs(text.toUtf8().append('\n').constData(), stderr);
}

// Gives m:ss, or h:mm:ss once an hour is reached, and pads minutes only when hours show: 75 gives
// 1:15, and 3725 gives 1:02:05.
QString duration(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg((seconds / 60) % 60, hours > 0 ? 2 : 1, 10, QChar(u'0'))
                                       .arg(seconds % 60, 2, 10, QChar(u'0'));
    return hours > 0 ? QString::number(hours) + u':' + minutesSeconds : minutesSeconds;
}

// The estimate is added only while rows remain and the runner has one, e.g. "12/40 rows · 10 saved
// · 2 failed · 3 from cache · about 1:15 left".
QString progressLine(const BatchCounts &counts)
{
    QString line = QStringLiteral("%1/%2 rows · %3 saved · %4 failed · %5 from cache")
                       .arg(counts.done)
                       .arg(counts.total)
                       .arg(counts.saved)
                       .arg(counts.failed)
                       .arg(counts.fromCache);
    if (counts.secondsLeft && counts.done < counts.total)
        line += QStringLiteral(" · about %1 left").arg(duration(*counts.secondsLeft));
    return line;
}

// An argument as a POSIX shell reads it back.
QString shellQuoted(const QString &argument)
{
    // Characters a POSIX shell reads literally; any other character, or an empty argument, makes
    // the whole argument single-quoted.
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.,/:=+@%");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument) needsQuotes = needsQuotes || !plain.contains(c);
    if (!needsQuotes)
        return argument;
    QString quoted = argument;
    // A quote cannot appear inside single quotes, so each one closes the quoting, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Ctrl-C asks the runner to stop after the request under way; a second one ends the
// process at once. The signal handler only writes a byte that the event loop reads.
class InterruptWatch final
{
public:
    // The handlers stay registered for the object's lifetime; the state is static because neither
    // signal nor console handlers receive an object, so every instance shares it.
    explicit InterruptWatch(BatchRunner *runner)
    {
        s_runner = runner;
#ifdef Q_OS_WIN
        // The system calls console control handlers on a thread of its own, which is why
        // onConsoleEvent queues stop() onto the runner's thread rather than calling it.
        SetConsoleCtrlHandler(&InterruptWatch::onConsoleEvent, TRUE);
#else
        // If the pipe cannot be made, no notifier or signal handler is installed, and Ctrl-C keeps
        // its default action of ending the process.
        if (::pipe(s_pipe) != 0)
            return;
        ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
        // The event loop watches the read end; the write end is non-blocking, so the handler's
        // write cannot stall when the pipe is full.
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        // Empties the byte from the pipe and asks the runner to stop; this runs on the event-loop
        // thread, where calling stop() is permitted, unlike inside a signal handler.
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, runner, [runner] {
            char byte = 0;
            [[maybe_unused]] const auto ignored = ::read(s_pipe[0], &byte, 1);
            runner->stop();
        });
        // SIGINT and SIGTERM share the handler; sa_flags stay zero, so interrupted system calls
        // are not restarted.
        struct sigaction action = {};
        action.sa_handler = &InterruptWatch::onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
#endif
    }

    // The default actions come back before the pipe closes, so a late signal can no longer write
    // into a closed descriptor.
    ~InterruptWatch()
    {
#ifdef Q_OS_WIN
        SetConsoleCtrlHandler(&InterruptWatch::onConsoleEvent, FALSE);
#else
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        m_notifier.reset();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
#endif
        s_runner = nullptr;
    }

    [[nodiscard]] static bool wasInterrupted()
    {
        return s_interrupted;
    }

private:
#ifdef Q_OS_WIN
    // Returning FALSE passes the event on to the next handler, whose default ends the process;
    // that is how a second Ctrl-C, or any other console event, ends it at once.
    static BOOL WINAPI onConsoleEvent(DWORD event)
    {
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
            return FALSE;
        if (s_interrupted)
            return FALSE;
        s_interrupted = true;
        QMetaObject::invokeMethod(s_runner, &BatchRunner::stop, Qt::QueuedConnection);
        return TRUE;
    }
#else
    // The first signal only sets the flag and writes one byte, both allowed in a handler; a second
    // one restores the default action and raises itself again, ending the process as if unhandled.
    static void onSignal(int number)
    {
        if (s_interrupted) {
            std::signal(number, SIG_DFL);
            std::raise(number);
            return;
        }
        s_interrupted = true;
        const char byte = 1;
        [[maybe_unused]] const auto ignored = ::write(s_pipe[1], &byte, 1);
    }
    static inline int s_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
#endif
    static inline BatchRunner *s_runner = nullptr;
    // volatile sig_atomic_t is the type a signal handler may write; it is never reset, so it stays
    // set after the watch is destroyed.
    static inline volatile std::sig_atomic_t s_interrupted = 0;
};

}  // namespace

// Parses and checks every option before touching the folder or the registry, then runs the batch
// to its end and maps how it ended to an exit status.
int batchCommand(const QStringList &arguments)
{
    const QString synopsis = QStringLiteral(
        "batch FILE.csv --out DIR [--formats dxf,pdf,…] [--resume] [--pace SECONDS] "
        "[--cache FILE] [--web-origin URL] [--api-base URL] [--timeout SECONDS]");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Downloads the parcels of a CSV file into DIR as the detail view downloads them\n"
        "(DXF repaired), with a report beside them (toplu-indirme-raporu.csv).\n"
        "The first row names the columns il, ilçe, mahalle (or mahalleId), ada, parsel, in any\n"
        "order and letter case; cells are separated by commas or semicolons; UTF-8 or\n"
        "Windows-1254. Requests to the land registry are paced; lists come from the answer\n"
        "cache when it has them. On a terminal a progress line shows on standard error.\n"
        "When the registry refuses for the daily limit, the batch stops with its state in DIR\n"
        "and says how to go on; --resume goes on where it stopped and never fetches a saved\n"
        "file again. Ctrl-C stops it the same way.\n"
        "Exit status: 0 every row saved, 2 some rows failed (see the report), 75 stopped at the\n"
        "daily limit, 69 the registry could not be reached, 130 stopped by Ctrl-C, 1 could not\n"
        "run."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption out(QStringList{QStringLiteral("o"), QStringLiteral("out")},
                                 QStringLiteral("The folder for the files, the report and the "
                                                "batch's state (made when missing)."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption formats(
        QStringLiteral("formats"),
        QStringLiteral("Comma-separated formats to download for each parcel: ") +
            BatchOptions::allFormats.join(QStringLiteral(", ")) + QStringLiteral(" (default dxf)."),
        QStringLiteral("LIST"), QStringLiteral("dxf"));
    const QCommandLineOption resume(QStringLiteral("resume"),
                                    QStringLiteral("Go on with the batch that stopped in DIR."));
    const QCommandLineOption pace(
        QStringLiteral("pace"),
        QStringLiteral("Least seconds between two requests to the land registry (default: the "
                       "setting batch/paceSeconds, else 1.5; 0 for none)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption cacheFile(
        QStringLiteral("cache"),
        QStringLiteral("The answer cache to read and fill (default %1).")
            .arg(QDir::toNativeSeparators(AnswerCache::defaultFilePath())),
        QStringLiteral("FILE"), AnswerCache::defaultFilePath());
    const LandRegistryOptions landRegistry;
    parser.addOption(help);
    parser.addOption(out);
    parser.addOption(formats);
    parser.addOption(resume);
    parser.addOption(pace);
    parser.addOption(cacheFile);
    landRegistry.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("FILE.csv"), QStringLiteral("The parcels."));

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(commandHelp(parser, synopsis).toUtf8().constData(), stdout);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // Exactly one CSV path and --out are required; anything else prints the synopsis.
    if (positional.size() != 1 || !parser.isSet(out))
        return failWith(QStringLiteral("zemvista-cli: usage: ") + synopsis);

    QSettings settings(QSettings::UserScope, QStringLiteral("Zemvista"),
                       QStringLiteral("Zemvista"));
    BatchOptions options;
    options.inputPath = positional.first();
    options.folder = QDir(parser.value(out)).absolutePath();
    options.resume = parser.isSet(resume);
    // Whatever BatchOptions starts with is cleared, so --formats alone decides; names are trimmed,
    // lower-cased and deduplicated with their order kept, so " PDF, dxf,pdf" gives pdf, dxf.
    options.formats.clear();
    for (const QString &format : parser.value(formats).split(u',', Qt::SkipEmptyParts)) {
        const QString word = format.trimmed().toLower();
        if (!BatchOptions::allFormats.contains(word))
            return fail(QStringLiteral("unknown format '%1'; formats: %2")
                            .arg(format, BatchOptions::allFormats.join(QStringLiteral(", "))));
        if (!options.formats.contains(word))
            options.formats.append(word);
    }
    // Reached when the list holds only commas, e.g. --formats ",,", since empty parts are skipped.
    if (options.formats.isEmpty())
        return fail(QStringLiteral("--formats names no format"));
    // The setting is the default, and a valid --pace overrides it.
    options.pace = BatchOptions::paceFromSettings(settings);
    if (parser.isSet(pace)) {
        bool ok = false;
        const double seconds = parser.value(pace).toDouble(&ok);
        // !(seconds >= 0) also rejects NaN, which compares false to everything; 1.5 becomes 1500
        // ms, and anything below a millisecond is cut off.
        if (!ok || !(seconds >= 0) || seconds > 3600)
            return fail(QStringLiteral("--pace must be a number of seconds from 0 to 3600: ") +
                        parser.value(pace));
        options.pace = std::chrono::milliseconds(qint64(seconds * 1000));
    }
    // Records and files start from different defaults, and both take the same --timeout; either
    // returning nothing is reported as an unusable --timeout.
    const std::optional<TransferLimits> recordLimits =
        landRegistry.limits(parser, TransferLimits::forRecords());
    const std::optional<TransferLimits> fileLimits =
        landRegistry.limits(parser, TransferLimits::forFiles());
    if (!recordLimits || !fileLimits)
        return fail(QStringLiteral("--timeout must be a number of seconds above 0: ") +
                    parser.value(landRegistry.timeout));
    options.fileLimits = *fileLimits;

    if (!QDir().mkpath(options.folder))
        return fail(QStringLiteral("cannot make the folder ") +
                    QDir::toNativeSeparators(options.folder));
    if (!options.resume && BatchJournal::hasUnfinished(options.folder))
        return fail(QStringLiteral("%1 holds a batch that stopped before its end; go on with it "
                                   "with --resume, or give another --out folder")
                        .arg(QDir::toNativeSeparators(options.folder)));

    TkgmClient client(parser.value(landRegistry.webOrigin), parser.value(landRegistry.apiBase),
                      *recordLimits);
    // The cache ages come from the same settings as the program's own, while the file comes from
    // --cache.
    AnswerCache cache(parser.value(cacheFile), CacheAges::fromSettings(settings));
    BatchRunner runner(&client, &cache, options);
    try {
        // Loading happens before any progress hooks or signal handling are set up; its failure
        // ends the command with the exception's message.
        runner.load();
    } catch (const std::exception &e) {
        return failWith(QString::fromUtf8(e.what()));
    }

    const bool terminal = stderrIsTerminal();
    if (terminal) {
        // \r returns to the line's start and ESC[K erases what a longer earlier line left, so the
        // progress line is redrawn in place.
        QObject::connect(&runner, &BatchRunner::countsChanged, &runner, [&runner] {
            std::fputs(("\r" + progressLine(runner.counts()) + "\x1b[K").toUtf8().constData(),
                       stderr);
            std::fflush(stderr);
        });
        // A failed row is printed on its own line after the progress line is erased, and the next
        // countsChanged redraws progress beneath it.
        QObject::connect(&runner, &BatchRunner::rowFinished, &runner,
                         [](int, const BatchRowOutcome &outcome) {
                             if (outcome.status != BatchRowOutcome::Status::Failed)
                                 return;
                             std::fputs(QStringLiteral("\r\x1b[Krow %1: %2\n")
                                            .arg(outcome.row)
                                            .arg(outcome.error)
                                            .toUtf8()
                                            .constData(),
                                        stderr);
                         });
    }

    BatchEnd end = BatchEnd::Failed;
    {
        // The watch lives only for the run, so Ctrl-C has its default behaviour again before the
        // summary is printed.
        const InterruptWatch watch(&runner);
        try {
            end = blockingWait(runner.run());
        } catch (const std::exception &e) {
            // Ends the unfinished progress line so the error starts on a fresh line.
            if (terminal)
                std::fputs("\n", stderr);
            return failWith(QString::fromUtf8(e.what()));
        }
    }
    if (terminal)
        std::fputs("\n", stderr);

    // The resume hint repeats only the CSV, --out and a non-default --formats; --pace, --cache and
    // the registry options are not carried over.
    const BatchCounts counts = runner.counts();
    const QString report = QDir::toNativeSeparators(BatchReport::pathIn(options.folder));
    QStringList again{QStringLiteral("zemvista-cli"), QStringLiteral("batch"),
                      shellQuoted(options.inputPath), QStringLiteral("--out"),
                      shellQuoted(parser.value(out))};
    // dxf alone is the option's default, so it is left out of the hint.
    if (options.formats != QStringList{QStringLiteral("dxf")})
        again << QStringLiteral("--formats") << options.formats.join(u',');
    again << QStringLiteral("--resume");
    const QString howToGoOn =
        QStringLiteral("To go on where it stopped, run:\n  ") + again.join(u' ');

    // Completed runs report on standard output; the three stops report on standard error with the
    // resume hint and are told apart by status: 75, 69 or 130.
    switch (end) {
        case BatchEnd::Completed:
            printLine(
                QStringLiteral("%1 rows saved; report: %2").arg(counts.saved).arg(report).toUtf8());
            return 0;
        case BatchEnd::CompletedWithFailures:
            printLine(QStringLiteral("%1 rows saved, %2 failed; report: %3")
                          .arg(counts.saved)
                          .arg(counts.failed)
                          .arg(report)
                          .toUtf8());
            return someRowsFailed;
        case BatchEnd::DailyLimit:
        case BatchEnd::Unreachable:
        case BatchEnd::Stopped:
            printError(runner.endMessage());
            printError(QStringLiteral("%1 rows saved, %2 failed before the stop; report: %3")
                           .arg(counts.saved)
                           .arg(counts.failed)
                           .arg(report));
            printError(howToGoOn);
            return end == BatchEnd::DailyLimit    ? dailyLimit
                   : end == BatchEnd::Unreachable ? unreachable
                                                  : interrupted;
        // Failed leaves the switch so the runner's message goes out through failWith, as does any
        // end value the switch does not list.
        case BatchEnd::Failed:
            break;
    }
    return failWith(runner.endMessage());
}
