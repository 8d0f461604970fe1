// What a batch has done, kept beside its files so that a stopped batch goes on where it
// stopped: one JSON object a line, appended and flushed as each thing happens, so that a
// batch ended at any moment (the daily limit, Ctrl-C, a crash) leaves a true account.
// Entries are keyed by the parcel asked for (neighbourhood id, ada, parsel), not by row
// number, so rows may be corrected, added or reordered between runs and a saved file is
// still never fetched again.
#pragma once

#include <QFile>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

// The journal cannot be read or written; the message is for the user.
class BatchStateError final : public std::runtime_error
{
public:
    explicit BatchStateError(const QString &message);
};

class BatchJournal final
{
    Q_DISABLE_COPY_MOVE(BatchJournal)

public:
    struct SavedFile
    {
        QString fileName;
        std::optional<qint64> nanFixed;
        std::optional<qint64> coordsTransformed;
    };

    // "<folder>/.toplu-indirme-durumu.jsonl"
    [[nodiscard]] static QString pathIn(const QString &folder);
    // The folder holds a batch that has not run to its end.
    [[nodiscard]] static bool hasUnfinished(const QString &folder);

    // Opens the folder's journal: `resume` reads what an earlier run did and goes on from
    // it, otherwise a new journal replaces any old one. Throws BatchStateError.
    BatchJournal(const QString &folder, bool resume);

    [[nodiscard]] static QString parcelKey(qint64 neighbourhoodId, const QString &ada,
                                           const QString &parsel);
    [[nodiscard]] std::optional<SavedFile> savedFile(const QString &parcel,
                                                     const QString &format) const;
    // A refusal that asking again would not change (no such parcel, say).
    [[nodiscard]] std::optional<QString> failure(const QString &parcel) const;
    // How many files earlier runs saved.
    [[nodiscard]] int savedCount() const { return int(m_saved.size()); }

    // Each appends one line and flushes it; throws BatchStateError.
    void recordSaved(const QString &parcel, const QString &format, const SavedFile &file);
    void recordFailure(const QString &parcel, const QString &text);
    void recordStop(const QString &reason, int row);
    void recordFinished();

private:
    void append(const class QJsonObject &entry);
    void replay();

    QFile m_file;
    QHash<QString, SavedFile> m_saved;  // "parcel|format"
    QHash<QString, QString> m_failures;
};
