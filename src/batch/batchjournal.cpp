/*
 * Keeps the batch journal as JSON lines in the output folder. When resuming, the constructor first
 * replays the old journal into m_saved (keyed by parcel and format) and m_failures (keyed by
 * parcel). It then opens the file, appending or truncating, and writes a "run" line. Each record
 * method appends one flushed line through append and then updates the same tables that savedFile
 * and failure read.
 */
#include "batchjournal.h"

#include "batchlog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

QString savedKey(const QString &parcel, const QString &format)
{
    return parcel + u'|' + format;
}

// A missing value or a non-number value gives no value rather than 0, so an absent figure stays
// absent.
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

// The last line that reads as JSON decides whether the batch ran to its end; a line cut off
// by a crash is skipped.
bool endsFinished(QFile &file)
{
    bool finished = false;
    while (!file.atEnd()) {
        // A cut-off or invalid line parses to an empty object and leaves the verdict as it was.
        // Any other object without "finished" sets the verdict to false.
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (!entry.isEmpty())
            finished = entry.value(u"finished"_s).toBool();
    }
    return finished;
}

}  // namespace

BatchStateError::BatchStateError(const QString &message) : std::runtime_error(message.toStdString())
{
}

QString BatchJournal::pathIn(const QString &folder)
{
    return QDir(folder).filePath(u".toplu-indirme-durumu.jsonl"_s);
}

bool BatchJournal::hasUnfinished(const QString &folder)
{
    QFile file(pathIn(folder));
    // A missing journal, or one that cannot be opened, leaves nothing to resume.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !endsFinished(file);
}

BatchJournal::BatchJournal(const QString &folder, bool resume) : m_file(pathIn(folder))
{
    // Replay opens m_file read-only and closes it again, so it has to run before the file is
    // opened for writing.
    if (resume && m_file.exists())
        replay();
    const QIODevice::OpenMode mode = resume ? QIODevice::WriteOnly | QIODevice::Append
                                            : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!m_file.open(mode))
        throw BatchStateError(u"Toplu indirme durumu yazılamadı: "_s + m_file.errorString() +
                              u" — "_s + QDir::toNativeSeparators(m_file.fileName()));
    // These lines have no "parcel", so replay skips them.
    append(QJsonObject{{u"run"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                       {u"resumed"_s, resume}});
}

void BatchJournal::replay()
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw BatchStateError(u"Toplu indirme durumu okunamadı: "_s + m_file.errorString() +
                              u" — "_s + QDir::toNativeSeparators(m_file.fileName()));
    // Lines are read in order, and a later line overwrites an earlier one with the same key. Lines
    // without a parcel, and unreadable lines, are skipped. One parcel may hold both a saved file
    // and a failure.
    while (!m_file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(m_file.readLine()).object();
        const QString parcel = entry.value(u"parcel"_s).toString();
        if (parcel.isEmpty())
            continue;
        if (const QJsonValue file = entry.value(u"file"_s); file.isString()) {
            m_saved.insert(savedKey(parcel, entry.value(u"format"_s).toString()),
                           SavedFile{file.toString(), optionalInteger(entry, u"nanFixed"_s),
                                     optionalInteger(entry, u"coordsTransformed"_s)});
        } else if (const QJsonValue failure = entry.value(u"failed"_s); failure.isString()) {
            m_failures.insert(parcel, failure.toString());
        }
    }
    m_file.close();
    qCDebug(lcBatch) << "resuming:" << m_saved.size() << "files saved earlier";
}

// For example, neighbourhood 123, ada "45" and parsel "6" give "123/45/6".
QString BatchJournal::parcelKey(qint64 neighbourhoodId, const QString &ada, const QString &parsel)
{
    return QString::number(neighbourhoodId) + u'/' + ada + u'/' + parsel;
}

std::optional<BatchJournal::SavedFile> BatchJournal::savedFile(const QString &parcel,
                                                               const QString &format) const
{
    const auto found = m_saved.constFind(savedKey(parcel, format));
    if (found == m_saved.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> BatchJournal::failure(const QString &parcel) const
{
    const auto found = m_failures.constFind(parcel);
    if (found == m_failures.cend())
        return std::nullopt;
    return *found;
}

// The line is written before the table changes, so if append throws, the table still matches the
// journal.
void BatchJournal::recordSaved(const QString &parcel, const QString &format, const SavedFile &file)
{
    QJsonObject entry{{u"parcel"_s, parcel}, {u"format"_s, format}, {u"file"_s, file.fileName}};
    if (file.nanFixed)
        entry.insert(u"nanFixed"_s, *file.nanFixed);
    if (file.coordsTransformed)
        entry.insert(u"coordsTransformed"_s, *file.coordsTransformed);
    append(entry);
    m_saved.insert(savedKey(parcel, format), file);
}

void BatchJournal::recordFailure(const QString &parcel, const QString &text)
{
    append(QJsonObject{{u"parcel"_s, parcel}, {u"failed"_s, text}});
    m_failures.insert(parcel, text);
}

// A stop line has no "finished", so a journal that ends here counts as unfinished in
// hasUnfinished.
void BatchJournal::recordStop(const QString &reason, int row)
{
    append(QJsonObject{{u"stopped"_s, reason}, {u"row"_s, row}});
}

void BatchJournal::recordFinished()
{
    append(QJsonObject{{u"finished"_s, true}});
}

void BatchJournal::append(const QJsonObject &entry)
{
    // Compact JSON contains no line breaks, so each entry is exactly one line for readLine. A
    // short write or a failed flush throws.
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    if (m_file.write(line) != line.size() || !m_file.flush())
        throw BatchStateError(u"Toplu indirme durumu yazılamadı: "_s + m_file.errorString() +
                              u" — "_s + QDir::toNativeSeparators(m_file.fileName()));
}
