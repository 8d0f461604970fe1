/*
 * Drives a batch download as a chain of coroutines: run() walks the loaded rows, and runRow()
 * turns each row into a neighbourhood id, a parcel record and one saved file per requested format.
 * Every request to the registry goes through ask(), which paces, retries and classifies the
 * failure. Lists, records and files are read first from the in-memory list cache and the answer
 * cache, and only answers fetched from the registry reset the unreachable streak. A failure ends
 * only its own row, while the exceptions endsTheRun() recognises unwind through runRow() into
 * run(), which turns them into a BatchEnd. The journal and the report live for one run and are
 * written before run() returns.
 */
#include "batchrunner.h"

#include "batchlog.h"
#include "batchreport.h"
#include "unitnamematch.h"

#include <cachedanswers.h>
#include <filesystemexception.h>
#include <httpexception.h>
#include <tkgmapiexception.h>
#include <tkgmgate.h>
#include <tkgmtypeerror.h>
#include <transfererror.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

// The formats a batch may ask for; BatchOptions::formats defaults to the first of them alone.
const QStringList BatchOptions::allFormats{u"dxf"_s, u"pdf"_s, u"kml"_s, u"geojson"_s, u"shape"_s};

std::chrono::milliseconds BatchOptions::paceFromSettings(const QSettings &settings)
{
    bool ok = false;
    const double seconds = settings.value(u"batch/paceSeconds"_s).toDouble(&ok);
    // !(seconds >= 0) also rejects NaN, which fails every comparison; a stored 2.5 gives 2500 ms,
    // while text that is not a number, a negative value or anything above 60 gives the 1500 ms
    // default.
    if (!ok || !(seconds >= 0) || seconds > 60)
        return std::chrono::milliseconds(1500);
    return std::chrono::milliseconds(qint64(seconds * 1000));
}

// Thrown through a row when the run has to end; never seen outside the runner.
class BatchRunner::DailyLimitReached final : public std::exception
{
};
// Thrown by pause() and ask() once stop() has been called; run() turns it into BatchEnd::Stopped.
class BatchRunner::StopRequested final : public std::exception
{
};

namespace {

std::optional<qint64> integerId(const QString &text)
{
    // After trimming, only an optional sign followed by digits passes, so " 42 " gives 42 while
    // "4.2" or an empty text gives nothing; toLongLong still refuses more digits than a qint64
    // holds.
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool retryableStatus(int status)
{
    // A 429 and every 5xx status are worth asking again; every other status is final.
    return status == 429 || (status >= 500 && status <= 599);
}

QString errorText(const std::exception_ptr &error)
{
    // Rethrows only to reach what() on the stored exception; anything not derived from
    // std::exception gets a fixed text instead.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"bilinmeyen hata"_s;
    }
}

QString listName(UnitLevel level)
{
    // The name that opens a list failure message; any level other than provinces and districts is
    // named as a neighbourhood list.
    switch (level) {
        case UnitLevel::Provinces:
            return u"İl"_s;
        case UnitLevel::Districts:
            return u"İlçe"_s;
        default:
            return u"Mahalle"_s;
    }
}

}  // namespace

// The initialisers read m_options rather than the moved-from options argument. Members are built
// in declaration order, so m_options and m_dialog exist before m_fileOutput takes the dialog's
// address. Both folder providers return the batch folder, so every file goes there.
BatchRunner::BatchRunner(TkgmClient *client, AnswerCache *cache, BatchOptions options,
                         QObject *parent)
    : QObject(parent),
      m_client(client),
      m_cache(cache),
      m_options(std::move(options)),
      m_dialog(m_options.folder),
      m_fileOutput(&m_dialog,
                   StandardFolders{[folder = m_options.folder] { return std::optional(folder); },
                                   [folder = m_options.folder] {
                                       return std::optional(folder);
                                   }},
                   m_options.fileLimits),
      m_lists(32)
{
    // waitEnded both ends a timed pause and is what stop() emits to cut one short, so pause() only
    // has to await that one signal.
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &BatchRunner::waitEnded);
}

BatchRunner::~BatchRunner() = default;

void BatchRunner::load()
{
    // If readBatchInput throws, m_loaded stays false; once set, it stops run() from reading the
    // input a second time.
    m_input = readBatchInput(m_options.inputPath);
    m_loaded = true;
}

void BatchRunner::stop()
{
    // A request already in flight is not interrupted; the flag is seen at the next pause() or
    // before the next row.
    m_stopRequested = true;
    // A running wait is ended by hand and waitEnded is emitted, so the awaiting pause() resumes at
    // once and throws StopRequested.
    if (m_wait.isActive()) {
        m_wait.stop();
        Q_EMIT waitEnded();
    }
}

BatchCounts BatchRunner::counts() const
{
    return m_counts;
}

QCoro::Task<> BatchRunner::pause(std::chrono::milliseconds duration)
{
    // The flag is checked before the wait and again after it, so a stop that arrives during the
    // wait is seen as soon as the wait ends.
    if (m_stopRequested)
        throw StopRequested();
    // ask() passes the pace minus the time since the last request, which reaches zero or below
    // once enough time has passed. With a pace of 1500 ms, 400 ms elapsed waits 1100 ms, and 2000
    // ms elapsed does not wait.
    if (duration.count() <= 0)
        co_return;
    m_wait.start(duration);
    co_await qCoro(this, &BatchRunner::waitEnded);
    if (m_stopRequested)
        throw StopRequested();
}

// Decides what ask() and the row code do with a failure: DailyLimit ends the run, Retry is asked
// again, Unreachable adds to the unreachable streak, and Final is journalled by failRow().
// Transient matches none of these branches, so it is neither retried nor journalled.
BatchRunner::Failure BatchRunner::classify(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TkgmApiException &refusal) {
        if (refusal.isDailyLimit())
            return Failure::DailyLimit;
        // A refusal that carries no status code is final.
        if (refusal.statusCode() && retryableStatus(*refusal.statusCode()))
            return Failure::Retry;
        return Failure::Final;
    } catch (const HttpException &refusal) {
        // The registry words its refusals alike for a file and for a query.
        if (tkgmErrorMessage(decodeTkgmBody(refusal.body())) == tkgmDailyLimitMessage)
            return Failure::DailyLimit;
        // The status is looked at only when the body does not carry the daily-limit message.
        return retryableStatus(refusal.statusCode()) ? Failure::Retry : Failure::Final;
    } catch (const TkgmTypeError &) {
        return Failure::Final;
    } catch (const TransferError &) {
        // A transfer that got no answer is the only kind counted as unreachable.
        return Failure::Unreachable;
    } catch (...) {
        return Failure::Transient;
    }
}

// Lists the exceptions that must unwind the whole run rather than fail one row: the runner's own
// two, a file that cannot be saved, and a state error. Every other failure stays inside its row.
bool BatchRunner::endsTheRun(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DailyLimitReached &) {
        return true;
    } catch (const StopRequested &) {
        return true;
    } catch (const FileSystemException &) {
        return true;
    } catch (const BatchStateError &) {
        return true;
    } catch (...) {
        return false;
    }
}

template <typename T>
QCoro::Task<T> BatchRunner::ask(std::function<QCoro::Task<T>()> call)
{
    // One iteration per attempt; attempt counts the retries made so far and is the back-off
    // exponent.
    for (int attempt = 0;; ++attempt) {
        // Every request after the first in this runner's life waits out what is left of the pace,
        // and pause() also throws StopRequested. Before the very first request the timer is not
        // yet started, so only the stop flag is checked.
        if (m_sinceRequest.isValid()) {
            co_await pause(m_options.pace - std::chrono::milliseconds(m_sinceRequest.elapsed()));
        } else if (m_stopRequested) {
            throw StopRequested();
        }
        // The timer and the count start before the call, so the pace is measured from the start of
        // a request, and retries count as requests too.
        m_sinceRequest.start();
        ++m_requestCount;
        std::exception_ptr failure;
        // The result is held in an optional because T need not be default-constructible. The
        // failure is kept as a pointer because co_await is not allowed inside a catch handler, and
        // the back-off below needs it.
        std::optional<T> value;
        try {
            value.emplace(co_await call());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return std::move(*value);
        const Failure kind = classify(failure);
        // The daily limit is never retried; it becomes DailyLimitReached, which endsTheRun()
        // passes through every row-level handler.
        if (kind == Failure::DailyLimit)
            throw DailyLimitReached();
        if (kind == Failure::Retry && attempt < m_options.retries) {
            // The wait doubles each time: with a first back-off of 2000 ms and 3 retries the waits
            // are 2000, 4000 and 8000 ms, so a call is made at most four times before its failure
            // is rethrown.
            const auto wait = m_options.firstBackOff * (qint64(1) << attempt);
            qCDebug(lcBatch) << "asking again in" << wait.count() << "ms:" << errorText(failure);
            co_await pause(wait);
            continue;
        }
        // A kind that is not retried, or a retry that is used up, reaches the caller as the
        // original exception, so the caller can classify it again.
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QList<UnitItem>> BatchRunner::unitList(UnitLevel level, QString parentId)
{
    // The list URL is the key for both the in-memory cache and the answer cache, so a level and
    // parent already looked up are not asked for again while the entry is kept.
    const QString url = m_client->listUrl(level, parentId);
    if (const QList<UnitItem> *known = m_lists.object(url))
        co_return *known;
    QList<UnitItem> items;
    std::optional<UnitListAnswer> kept;
    if (m_cache)
        kept = cachedUnitList(*m_cache, url);
    if (kept) {
        items = std::move(kept->items);
    } else {
        // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
        TkgmClient *client = m_client;
        std::function<QCoro::Task<QList<UnitItem>>()> call = [client, level, parentId] {
            return client->list(level, parentId);
        };
        items = co_await ask(std::move(call));
        // Only an answer fetched from the registry ends the unreachable streak; a cached list says
        // nothing about whether the registry can be reached.
        m_unreachableInARow = 0;
        if (m_cache)
            keepUnitList(*m_cache, url, items);
    }
    // QCache owns the new copy and may evict it once more than 32 lists are kept; the caller
    // receives the local copy.
    m_lists.insert(url, new QList<UnitItem>(items));
    co_return items;
}

QCoro::Task<std::optional<UnitItem>> BatchRunner::findUnit(UnitLevel level, QString parentId,
                                                           QString typed, QString what,
                                                           QString within, QString &error)
{
    // Failure is reported through the error out-parameter and an empty result; only run-ending
    // exceptions leave this coroutine.
    std::exception_ptr failure;
    QList<UnitItem> units;
    try {
        units = co_await unitList(level, parentId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (endsTheRun(failure))
            std::rethrow_exception(failure);
        // An unreachable list adds to the streak, but unlike failRow() any other kind of failure
        // here leaves the streak as it is.
        if (classify(failure) == Failure::Unreachable)
            ++m_unreachableInARow;
        error = listName(level) + u" listesi alınamadı: "_s + errorText(failure);
        co_return std::nullopt;
    }
    // Found gives the unit, while Unknown and Ambiguous become a message for the row; the
    // ambiguous message lists each candidate's name and id.
    const UnitNameMatch match = matchUnitName(units, typed);
    switch (match.kind) {
        case UnitNameMatch::Kind::Found:
            co_return match.unit;
        case UnitNameMatch::Kind::Unknown:
            // The parent's name is added only when one is given, and the province step passes
            // none.
            error = what + u" bulunamadı: \""_s + typed + u'"' +
                    (within.isEmpty() ? QString() : u" ("_s + within + u" içinde)"_s) + u'.';
            co_return std::nullopt;
        case UnitNameMatch::Kind::Ambiguous: {
            QStringList candidates;
            for (const UnitItem &unit : match.candidates)
                candidates.append(unit.name + u" ("_s + unit.id + u')');
            error = what + u" adı birden çok kayda uyuyor: \""_s + typed + u"\" — "_s +
                    candidates.join(u", "_s) + u". mahalleId sütunuyla belirtin."_s;
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> BatchRunner::resolveNeighbourhood(const BatchRow &row,
                                                                     QString &error)
{
    // A filled mahalleId column wins over the names, which are then not read at all; a value that
    // is not an integer fails the row without any request.
    if (!row.mahalleId.isEmpty()) {
        const std::optional<qint64> id = integerId(row.mahalleId);
        if (!id)
            error = u"mahalleId bir tam sayı olmalı: \""_s + row.mahalleId + u"\"."_s;
        co_return id;
    }
    // Without an id, all three names must be present before any list is asked for.
    if (row.il.isEmpty() || row.ilce.isEmpty() || row.mahalle.isEmpty()) {
        error = u"İl, ilçe ve mahalle adları ya da mahalleId gerekli."_s;
        co_return std::nullopt;
    }
    // Each step uses the unit found before it as the list's parent and names it in the error, so
    // the first step that fails leaves its own message in error.
    const std::optional<UnitItem> province =
        co_await findUnit(UnitLevel::Provinces, QString(), row.il, u"İl"_s, QString(), error);
    if (!province)
        co_return std::nullopt;
    const std::optional<UnitItem> district = co_await findUnit(
        UnitLevel::Districts, province->id, row.ilce, u"İlçe"_s, province->name, error);
    if (!district)
        co_return std::nullopt;
    const std::optional<UnitItem> neighbourhood = co_await findUnit(
        UnitLevel::Neighbourhoods, district->id, row.mahalle, u"Mahalle"_s, district->name, error);
    if (!neighbourhood)
        co_return std::nullopt;
    // The id arrives from the list as text and must still parse as an integer, since the parcel
    // key and the query need a number.
    const std::optional<qint64> id = integerId(neighbourhood->id);
    if (!id)
        error = u"Mahallenin kimliği bir tam sayı değil: \""_s + neighbourhood->id + u"\"."_s;
    co_return id;
}

BatchRowOutcome BatchRunner::failRow(const QString &text)
{
    // m_current keeps the files already appended to it, so a row that fails after some of its
    // formats still reports those files.
    m_current.status = BatchRowOutcome::Status::Failed;
    m_current.error = text;
    return m_current;
}

BatchRowOutcome BatchRunner::failRow(const QString &parcel, const std::exception_ptr &error)
{
    // The failure's kind decides whether it is journalled and how the unreachable streak changes.
    const Failure kind = classify(error);
    const QString text = errorText(error);
    // A refusal that asking again would not change is remembered, so that a resumed batch
    // does not spend the limit on it again.
    if (kind == Failure::Final)
        m_journal->recordFailure(parcel, text);
    // Every other kind breaks the streak, so only rows that fail one after another for lack of an
    // answer can end the run as unreachable.
    if (kind == Failure::Unreachable)
        ++m_unreachableInARow;
    else
        m_unreachableInARow = 0;
    return failRow(text);
}

QCoro::Task<BatchRowOutcome> BatchRunner::runRow(const BatchRow &row)
{
    // m_current is reset first, so that run() can tell from its row number whether a run that
    // stopped had reached this row.
    m_current = BatchRowOutcome{};
    m_current.row = row.number;
    if (row.ada.isEmpty() || row.parsel.isEmpty())
        co_return failRow(u"Ada ve parsel boş olamaz."_s);
    QString error;
    const std::optional<qint64> neighbourhoodId = co_await resolveNeighbourhood(row, error);
    if (!neighbourhoodId)
        co_return failRow(error);
    const QString parcel = BatchJournal::parcelKey(*neighbourhoodId, row.ada, row.parsel);
    // A parcel journalled as failed in an earlier run fails again with that run's text, and no
    // request is made.
    if (const std::optional<QString> earlier = m_journal->failure(parcel))
        co_return failRow(*earlier);

    // Sums the repair counts across formats; a count stays absent until some file reports one, so
    // a file with 3 NaN fixes and another with 2 give 5.
    const auto addFile = [this](const BatchJournal::SavedFile &file) {
        m_current.files.append(file.fileName);
        if (file.nanFixed)
            m_current.nanFixed = m_current.nanFixed.value_or(0) + *file.nanFixed;
        if (file.coordsTransformed)
            m_current.coordsTransformed =
                m_current.coordsTransformed.value_or(0) + *file.coordsTransformed;
    };
    // When every requested format is already in the journal, the row is done with no query and no
    // cache lookup. The && stops asking the journal after the first missing format, and an empty
    // format list leaves allSaved true.
    bool allSaved = true;
    for (const QString &format : m_options.formats)
        allSaved = allSaved && m_journal->savedFile(parcel, format).has_value();
    if (allSaved) {
        for (const QString &format : m_options.formats)
            addFile(*m_journal->savedFile(parcel, format));
        m_current.status = BatchRowOutcome::Status::Saved;
        m_current.savedEarlier = true;
        co_return m_current;
    }

    ParcelRecord record;
    const QString recordUrl = m_client->parcelQueryUrl(*neighbourhoodId, row.ada, row.parsel);
    std::optional<ParcelAnswer> kept;
    if (m_cache)
        kept = cachedParcel(*m_cache, recordUrl);
    // A cached record marks the row with its cache time, and finishRow() counts such a row as
    // coming from the cache.
    if (kept) {
        record = kept->record;
        m_current.cachedAt = kept->cachedAt;
    } else {
        TkgmClient *client = m_client;
        // The outline is kept too, so that a screen showing this record from the cache later
        // can still draw it.
        std::function<QCoro::Task<ParcelFeature>()> call = [client, id = *neighbourhoodId,
                                                            ada = row.ada, parsel = row.parsel] {
            return client->queryParcelFeature(id, ada, parsel);
        };
        std::optional<ParcelGeometry> geometry;
        std::exception_ptr failure;
        try {
            ParcelFeature feature = co_await ask(std::move(call));
            record = std::move(feature.record);
            geometry = std::move(feature.geometry);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A run-ending failure unwinds to run(); any other failure ends only this row, after
            // failRow() has journalled it or updated the streak.
            if (endsTheRun(failure))
                std::rethrow_exception(failure);
            co_return failRow(parcel, failure);
        }
        m_unreachableInARow = 0;
        if (m_cache)
            keepParcel(*m_cache, recordUrl, record, geometry);
    }
    // A record without the three download ids cannot yield any file; it is journalled so that a
    // resumed batch does not query it again.
    if (!record.mahalleId || !record.adaNo || !record.parselNo) {
        const QString text = u"Bu parsel için indirilebilir kimlik bilgisi yok."_s;
        m_journal->recordFailure(parcel, text);
        co_return failRow(text);
    }

    for (const QString &format : m_options.formats) {
        // Formats already saved for a partly done row are taken from the journal, so a resume
        // fetches only what is missing.
        if (const auto earlier = m_journal->savedFile(parcel, format)) {
            addFile(*earlier);
            continue;
        }
        const QString url = *m_client->parcelDownloadUrl(record, format);
        FetchedFile fetched;
        std::optional<CachedAnswer> keptFile;
        if (m_cache)
            keptFile = m_cache->find(AnswerKind::File, url);
        if (keptFile) {
            fetched = FetchedFile{keptFile->name, keptFile->data};
            // The cache time comes from the record when the record was cached, and otherwise from
            // the first cached file.
            if (!m_current.cachedAt)
                m_current.cachedAt = keptFile->storedAt;
        } else {
            FileOutput *output = &m_fileOutput;
            // The request sends the site's origin as referer and the file name built from the
            // record and the format.
            const FetchRequest request{.referer = m_client->webOrigin() + u'/',
                                       .fileName = TkgmClient::parcelFileName(record, format),
                                       .url = url};
            std::function<QCoro::Task<FetchedFile>()> call = [output, request] {
                return output->fetchFile(request);
            };
            std::exception_ptr failure;
            try {
                fetched = co_await ask(std::move(call));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (endsTheRun(failure))
                    std::rethrow_exception(failure);
                co_return failRow(parcel, failure);
            }
            m_unreachableInARow = 0;
        }
        std::exception_ptr failure;
        SavedDownload saved;
        try {
            saved = co_await m_fileOutput.repairAndSave(fetched);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (endsTheRun(failure))
                std::rethrow_exception(failure);
            // A save failure that does not end the run fails the row by its text alone: nothing is
            // journalled and the unreachable streak is left unchanged.
            co_return failRow(errorText(failure));
        }
        // The file goes into the cache only after it has been saved, and only when it did not come
        // from the cache.
        if (!keptFile && m_cache)
            m_cache->store(AnswerKind::File, url, fetched.bytes, fetched.fileName);
        // Only the file name is journalled, because every file shares the batch folder; the repair
        // counts stay absent when the save reported no repair.
        BatchJournal::SavedFile file{QFileInfo(saved.savedPath).fileName(), std::nullopt,
                                     std::nullopt};
        if (saved.repair) {
            file.nanFixed = qint64(saved.repair->nanFixed);
            file.coordsTransformed = qint64(saved.repair->coordsTransformed);
        }
        // Each format is journalled as soon as it is saved, so a run that ends partway through a
        // row keeps that format for the resume.
        m_journal->recordSaved(parcel, format, file);
        addFile(file);
    }
    m_current.status = BatchRowOutcome::Status::Saved;
    co_return m_current;
}

void BatchRunner::finishRow(int index, const BatchRowOutcome &outcome)
{
    m_report->add(outcome);
    ++m_counts.done;
    ++m_rowsThisRun;
    // An outcome other than Saved or Failed counts only toward done.
    if (outcome.status == BatchRowOutcome::Status::Saved)
        ++m_counts.saved;
    else if (outcome.status == BatchRowOutcome::Status::Failed)
        ++m_counts.failed;
    if (outcome.cachedAt)
        ++m_counts.fromCache;
    const qint64 elapsed = m_sinceStart.elapsed();
    // Elapsed milliseconds times the remaining rows, divided by the rows finished this run: 30000
    // ms after 10 rows, with 100 in total and 10 done, gives 30000 * 90 / 10 / 1000 = 270.
    // Multiplying first keeps precision in integer arithmetic, and m_rowsThisRun is at least one
    // here.
    m_counts.secondsLeft = elapsed * (m_counts.total - m_counts.done) / m_rowsThisRun / 1000;
    Q_EMIT rowFinished(index, outcome);
    Q_EMIT countsChanged();
}

QCoro::Task<BatchEnd> BatchRunner::run()
{
    // These checks throw before m_running is set, so a refused start leaves the runner ready for
    // another attempt.
    if (m_running)
        throw BatchStateError(u"Bu toplu indirme zaten çalışıyor."_s);
    if (!m_client)
        throw BatchStateError(u"TKGM istemcisi yok."_s);
    if (!m_loaded)
        load();
    if (!QFileInfo(m_options.folder).isDir())
        throw BatchStateError(u"Klasör bulunamadı: "_s +
                              QDir::toNativeSeparators(m_options.folder));
    // A new journal and report are made for each run and released at its end.
    m_journal = std::make_unique<BatchJournal>(m_options.folder, m_options.resume);
    try {
        m_report = std::make_unique<BatchReport>(m_options.folder, m_input.delimiter);
    } catch (const FileSystemException &e) {
        throw BatchStateError(e.message());
    }
    m_running = true;
    m_stopRequested = false;
    // m_requestCount is not reset here, so requestCount() totals every run of this runner.
    m_counts = BatchCounts{};
    m_counts.total = int(m_input.rows.size());
    m_rowsThisRun = 0;
    m_unreachableInARow = 0;
    m_endMessage.clear();
    m_stoppedAtRow = 0;
    m_sinceStart.start();
    Q_EMIT countsChanged();

    BatchEnd end = BatchEnd::Completed;
    int index = 0;
    // index lives outside the loop because the code after it uses index as the first row that did
    // not finish.
    for (; index < m_input.rows.size(); ++index) {
        const BatchRow &row = m_input.rows.at(index);
        // The stop flag is checked before each row as well as at every pause, so a stop that comes
        // between rows starts no new row.
        if (m_stopRequested) {
            end = BatchEnd::Stopped;
            break;
        }
        Q_EMIT rowStarted(index);
        std::exception_ptr failure;
        BatchRowOutcome outcome;
        try {
            outcome = co_await runRow(row);
        } catch (...) {
            failure = std::current_exception();
        }
        // Only run-ending exceptions reach this point; the row under way did not finish, so index
        // stays on it.
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const DailyLimitReached &) {
                end = BatchEnd::DailyLimit;
            } catch (const StopRequested &) {
                end = BatchEnd::Stopped;
            } catch (const std::exception &e) {
                end = BatchEnd::Failed;
                m_endMessage = QString::fromUtf8(e.what());
            }
            break;
        }
        finishRow(index, outcome);
        // The row that completes the streak is counted as done first. index moves past it so the
        // next row is the first pending one, and that row's error becomes the message.
        if (m_unreachableInARow >= m_options.unreachableRows) {
            end = BatchEnd::Unreachable;
            m_endMessage = outcome.error;
            ++index;
            break;
        }
    }

    // Runs only when the loop broke early; the first unfinished row is recorded by its row number,
    // not by its index.
    if (index < m_input.rows.size()) {
        m_stoppedAtRow = m_input.rows.at(index).number;
        // The row under way keeps what it saved; it and the rows after it wait for a resume.
        BatchRowOutcome current = m_current.row == m_stoppedAtRow ? m_current : BatchRowOutcome{};
        // After an unreachable ending, m_current belongs to the finished row before this one, so a
        // fresh outcome is used; the row number, the Pending status and the cleared error are set
        // either way.
        current.row = m_stoppedAtRow;
        current.status = BatchRowOutcome::Status::Pending;
        current.error.clear();
        m_report->add(current);
        // Only this row is signalled; the rows after it go into the report with nothing but their
        // row numbers.
        Q_EMIT rowFinished(index, current);
        for (int rest = index + 1; rest < m_input.rows.size(); ++rest) {
            BatchRowOutcome pending;
            pending.row = m_input.rows.at(rest).number;
            m_report->add(pending);
        }
    }
    // row is 0 when every row finished; it fills the placeholder in each message below.
    const int row = m_stoppedAtRow;
    switch (end) {
        case BatchEnd::Completed:
            // A run that reached the end counts as Completed only when no row failed.
            if (m_counts.failed > 0)
                end = BatchEnd::CompletedWithFailures;
            break;
        case BatchEnd::DailyLimit:
            m_endMessage =
                u"TKGM günlük sorgu limitine ulaşıldı; toplu indirme %1. satırda durdu. "
                "Limit yenilenince kaldığı yerden sürdürün."_s.arg(row);
            break;
        case BatchEnd::Unreachable:
            // The last row's error, stored in m_endMessage by the loop, fills the second
            // placeholder.
            m_endMessage =
                u"TKGM'ye ulaşılamıyor; toplu indirme %1. satırda durdu. Daha sonra "
                "kaldığı yerden sürdürün. Son hata: %2"_s.arg(row)
                    .arg(m_endMessage);
            break;
        case BatchEnd::Stopped:
            m_endMessage = u"Toplu indirme %1. satırda durduruldu."_s.arg(row);
            break;
        case BatchEnd::CompletedWithFailures:
        case BatchEnd::Failed:
            break;
    }
    // The journal's closing entry and the report's commit come last; if either one throws, the run
    // ends as Failed with that text, replacing any message set above.
    try {
        if (end == BatchEnd::Completed || end == BatchEnd::CompletedWithFailures)
            m_journal->recordFinished();
        else
            m_journal->recordStop(m_endMessage, row);
        m_report->commit();
    } catch (const std::exception &e) {
        end = BatchEnd::Failed;
        m_endMessage = QString::fromUtf8(e.what());
    }
    // Both are released before m_running is cleared, so the next run creates new ones.
    m_report.reset();
    m_journal.reset();
    m_running = false;
    qCDebug(lcBatch) << "batch ended:" << int(end) << m_endMessage << "requests" << m_requestCount;
    Q_EMIT countsChanged();
    co_return end;
}
