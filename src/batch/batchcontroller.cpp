/*
 * Drives the batch download page. Setters record the chosen CSV, folder, formats and pace, and
 * re-derive the preview rows, resumability and page message when they change. start builds a
 * BatchRunner from those choices, loads it, and mirrors its row and count signals into m_rows and
 * m_counts. It then hands the runner to the coroutine runBatch, which awaits the run, schedules
 * the runner's deletion and turns the way the run ended into the page's message. The run state
 * goes Idle, Running, Stopping, Ended, and while Running or Stopping the preview and choice resets
 * leave the live table alone.
 */
#include "batchcontroller.h"

#include "batchjournal.h"
#include "batchlog.h"
#include "batchreport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

// The pace starts from the user-scope settings through BatchOptions::paceFromSettings, converted
// to whole milliseconds.
BatchController::BatchController(QObject *parent)
    : QObject(parent),
      m_paceMilliseconds(int(BatchOptions::paceFromSettings(
                                 QSettings(QSettings::UserScope, u"Zemvista"_s, u"Zemvista"_s))
                                 .count()))
{
}

BatchController::~BatchController()
{
    // The runner ends on its own and is deleted then (runBatch); this only ends it sooner.
    if (m_runner)
        m_runner->stop();
}

// Also sends runChanged, because canStart depends on having a client.
void BatchController::setClient(TkgmClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
    Q_EMIT servicesChanged();
    Q_EMIT runChanged();
}

void BatchController::setCache(AnswerCache *cache)
{
    if (cache == m_cache)
        return;
    m_cache = cache;
    // The cache plays no part in canStart, so only servicesChanged is sent.
    Q_EMIT servicesChanged();
}

void BatchController::setInputPath(const QString &path)
{
    if (path == m_inputPath)
        return;
    m_inputPath = path;
    Q_EMIT choicesChanged();
    // Each new path re-reads the CSV at once, so the table and any file problem show before a
    // start.
    preview();
}

void BatchController::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    // An empty folder is never resumable. Otherwise the folder's journal decides.
    m_resumable = !m_folder.isEmpty() && BatchJournal::hasUnfinished(m_folder);
    Q_EMIT choicesChanged();
    // During a run the state and message stay as they are. Only the resumable flag and the choice
    // are updated.
    if (m_runState != RunState::Running && m_runState != RunState::Stopping) {
        setRunState(RunState::Idle);
        showChoices();
    }
    Q_EMIT runChanged();
}

void BatchController::setFormats(const QStringList &formats)
{
    // Rebuilt in BatchOptions::allFormats order, keeping only names found there. The same set
    // given in another order compares equal and emits nothing.
    QStringList chosen;
    for (const QString &format : BatchOptions::allFormats) {
        if (formats.contains(format))
            chosen.append(format);
    }
    if (chosen == m_formats)
        return;
    m_formats = chosen;
    Q_EMIT choicesChanged();
    Q_EMIT runChanged();
}

void BatchController::setPaceMilliseconds(int milliseconds)
{
    // Negative values are rejected. Zero is accepted.
    if (milliseconds == m_paceMilliseconds || milliseconds < 0)
        return;
    m_paceMilliseconds = milliseconds;
    Q_EMIT choicesChanged();
}

void BatchController::chooseInput(const QUrl &url)
{
    // URLs that are not local files are ignored. Local paths get the platform's separators.
    if (url.isLocalFile())
        setInputPath(QDir::toNativeSeparators(url.toLocalFile()));
}

void BatchController::chooseFolder(const QUrl &url)
{
    if (url.isLocalFile())
        setFolder(QDir::toNativeSeparators(url.toLocalFile()));
}

// Goes through setFormats, so the list keeps the canonical order and signals fire only on a real
// change.
void BatchController::setFormatChosen(const QString &format, bool chosen)
{
    QStringList formats = m_formats;
    if (chosen && !formats.contains(format))
        formats.append(format);
    if (!chosen)
        formats.removeAll(format);
    setFormats(formats);
}

bool BatchController::canStart() const
{
    // Needs a client, at least one parsed row, a folder and a format, and no run under way. An
    // Ended run can be started again.
    return m_client && m_rows.rowCount() > 0 && !m_folder.isEmpty() && !m_formats.isEmpty() &&
           m_runState != RunState::Running && m_runState != RunState::Stopping;
}

double BatchController::progress() const
{
    // A zero total gives 0 instead of dividing by zero. For example, 3 of 12 rows done gives 0.25.
    return m_counts.total > 0 ? double(m_counts.done) / m_counts.total : 0.0;
}

QString BatchController::countsText() const
{
    if (m_counts.total == 0)
        return QString();
    QString text = u"%1/%2 satır · %3 kaydedildi · %4 hata · %5 önbellekten"_s.arg(m_counts.done)
                       .arg(m_counts.total)
                       .arg(m_counts.saved)
                       .arg(m_counts.failed)
                       .arg(m_counts.fromCache);
    // The time left shows only while running with rows still to do. For example, 125 seconds shows
    // as 2:05, with the seconds padded to two digits.
    if (m_runState == RunState::Running && m_counts.secondsLeft && m_counts.done < m_counts.total) {
        const qint64 seconds = *m_counts.secondsLeft;
        text +=
            u" · kalan yaklaşık %1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    }
    return text;
}

void BatchController::preview()
{
    // While a batch runs the table belongs to it, so a new input path is not previewed then.
    if (m_runState == RunState::Running || m_runState == RunState::Stopping)
        return;
    // Counts, state and rows are cleared before the read, so a failed read leaves an empty table
    // with only the problem message.
    m_counts = BatchCounts{};
    setRunState(RunState::Idle);
    m_inputProblem.clear();
    m_rows.reset({});
    if (!m_inputPath.isEmpty()) {
        try {
            const BatchInput input = readBatchInput(m_inputPath);
            m_rows.reset(input.rows);
            if (input.rows.isEmpty())
                m_inputProblem = u"CSV dosyasında parsel satırı yok."_s;
        } catch (const std::exception &error) {
            // The exception's text becomes the page's error message as it is.
            m_inputProblem = QString::fromUtf8(error.what());
        }
    }
    showChoices();
    Q_EMIT runChanged();
}

void BatchController::showChoices()
{
    if (!m_inputProblem.isEmpty())
        setMessage(m_inputProblem, u"error"_s);
    else if (m_resumable)
        setMessage(
            u"Bu klasörde yarım kalmış bir toplu indirme var; \"Devam et\" kaldığı yerden "
            "sürdürür, kaydedilmiş dosyaları yeniden indirmez."_s,
            u"info"_s);
    else
        setMessage(QString(), u"neutral"_s);
}

void BatchController::start()
{
    if (!canStart())
        return;
    BatchOptions options;
    options.inputPath = m_inputPath;
    options.folder = m_folder;
    options.formats = m_formats;
    // Whether to resume follows m_resumable, which was last set when the folder was chosen or when
    // the previous run ended.
    options.resume = m_resumable;
    options.pace = std::chrono::milliseconds(m_paceMilliseconds);
    // Kept under manual ownership until runBatch schedules its deletion. m_runner is a QPointer,
    // so it clears itself once the runner is gone.
    auto *runner = new BatchRunner(m_client, m_cache, options);
    try {
        // If load throws, the runner is deleted at once, the state stays as it was, and the page
        // shows the error over an empty table.
        runner->load();
    } catch (const std::exception &error) {
        delete runner;
        m_rows.reset({});
        setMessage(QString::fromUtf8(error.what()), u"error"_s);
        Q_EMIT runChanged();
        return;
    }
    // The preview rows are replaced by the rows the runner loaded, so the row indices in its
    // signals match the table.
    m_rows.reset(runner->rows());
    connect(runner, &BatchRunner::rowStarted, this,
            [this](int index) { m_rows.setWorking(index); });
    connect(
        runner, &BatchRunner::rowFinished, this,
        [this](int index, const BatchRowOutcome &outcome) { m_rows.setOutcome(index, outcome); });
    // Counts are copied on each change rather than read live, because the runner is deleted after
    // its run.
    connect(runner, &BatchRunner::countsChanged, this, [this, runner] {
        m_counts = runner->counts();
        Q_EMIT runChanged();
    });
    m_runner = runner;
    setMessage(QString(), u"neutral"_s);
    setRunState(RunState::Running);
    // Not awaited here. start returns while the run goes on in the coroutine.
    runBatch(runner);
}

QCoro::Task<> BatchController::runBatch(BatchRunner *runner)
{
    // Lets the coroutine find out, on resuming, whether the controller was destroyed while the run
    // was awaited. The destructor only stops the runner.
    QPointer<BatchController> self(this);
    std::optional<BatchEnd> end;
    QString failure;
    try {
        // end stays empty when run throws, and that selects the failure message below.
        end = co_await runner->run();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Read before deleteLater, while the runner is still alive.
    const BatchCounts counts = runner->counts();
    const QString endMessage = runner->endMessage();
    // The runner lives until its run has ended, even when the page went first.
    runner->deleteLater();
    // If the controller is gone, none of its members may be touched. The runner has already been
    // scheduled for deletion above.
    if (!self)
        co_return;
    m_runner = nullptr;
    m_counts = counts;
    // Re-read after the run, so a batch that stopped before its end is offered for resuming next
    // time.
    m_resumable = BatchJournal::hasUnfinished(m_folder);
    setRunState(RunState::Ended);
    // Only the report's file name is shown. It is appended to the messages for ends that produce a
    // report.
    const QString report = u" Rapor: "_s + QFileInfo(BatchReport::pathIn(m_folder)).fileName();
    if (!end) {
        setMessage(failure, u"error"_s);
    } else {
        switch (*end) {
            case BatchEnd::Completed:
                setMessage(u"Bitti: %1 satırın tümü kaydedildi."_s.arg(counts.total) + report,
                           u"info"_s);
                break;
            case BatchEnd::CompletedWithFailures:
                setMessage(u"Bitti: %1 satır kaydedildi, %2 satırda hata var; ayrıntılar tabloda."_s
                                   .arg(counts.saved)
                                   .arg(counts.failed) +
                               report,
                           u"error"_s);
                break;
            // A daily limit and a user stop are both normal ends. They show the runner's own
            // wording and the report, as info.
            case BatchEnd::DailyLimit:
            case BatchEnd::Stopped:
                setMessage(endMessage + report, u"info"_s);
                break;
            // Unreachable and failed runs show the runner's text as an error, without the report
            // name.
            case BatchEnd::Unreachable:
            case BatchEnd::Failed:
                setMessage(endMessage, u"error"_s);
                break;
        }
    }
    Q_EMIT runChanged();
}

void BatchController::stop()
{
    // Only a running batch can be stopped. A second call while Stopping does nothing.
    if (!m_runner || m_runState != RunState::Running)
        return;
    setRunState(RunState::Stopping);
    // The runner finishes its request under way, and runBatch then sets Ended.
    m_runner->stop();
    Q_EMIT runChanged();
}

void BatchController::openFolder() const
{
    if (!m_folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}

// Stores the text and tone without a signal of its own. The page sees them on the next runChanged,
// their notify signal.
void BatchController::setMessage(const QString &text, const QString &tone)
{
    m_message = text;
    m_messageTone = tone;
}

// Like setMessage, this sends no signal. runState reaches the page through runChanged.
void BatchController::setRunState(RunState state)
{
    m_runState = state;
}
