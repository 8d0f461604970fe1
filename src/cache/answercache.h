// The answer cache: land-registry answers that were good once, kept on disk in one SQLite
// file, so that a refusal for the day's limit or a registry out of reach can still be met
// with what was fetched before, and a batch need not ask for a list twice. Entries are keyed
// by the address they were fetched from and expire by kind (lists, records, files).
// Best effort throughout: a file that is not a readable cache is rebuilt empty, a failed
// read is a miss and a failed write is logged; nothing here fails its caller.
// Created once in main(); the command line opens the same file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QSettings;

enum class AnswerKind { List = 1, Record = 2, File = 3 };

// How long each kind of answer is kept.
struct CacheAges
{
    std::chrono::seconds lists = std::chrono::days(30);
    std::chrono::seconds records = std::chrono::days(7);
    std::chrono::seconds files = std::chrono::days(7);

    // "cache/listDays", "cache/recordDays" and "cache/fileDays"; a missing or unusable value
    // (not a whole number of days from 0 to 3650) keeps the default.
    [[nodiscard]] static CacheAges fromSettings(const QSettings &settings);
    [[nodiscard]] std::chrono::seconds of(AnswerKind kind) const;
};

struct CachedAnswer
{
    QByteArray data;
    // A file's name as it arrived; empty for lists and records.
    QString name;
    QDateTime storedAt;
};

class AnswerCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnswerCache)
    // The cache file's size on disk.
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes NOTIFY changed)
    // The size for people: "340 KB", "2.4 MB".
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)

public:
    using Clock = std::function<QDateTime()>;

    // An empty filePath keeps the cache in memory (nothing survives the run).
    explicit AnswerCache(QString filePath, CacheAges ages = {}, Clock clock = {},
                         QObject *parent = nullptr);
    ~AnswerCache() override;

    // "Zemvista/answers.sqlite" in the user's cache folder (~/.cache on Linux,
    // %LOCALAPPDATA%\cache on Windows).
    [[nodiscard]] static QString defaultFilePath();

    // Replaces what is kept for the key. Answers larger than maxEntryBytes are not kept.
    void store(AnswerKind kind, const QString &key, const QByteArray &data,
               const QString &name = QString());
    // The answer kept for the key, unless it is older than its kind's age.
    [[nodiscard]] std::optional<CachedAnswer> find(AnswerKind kind, const QString &key);

    [[nodiscard]] qint64 sizeBytes() const;
    [[nodiscard]] QString sizeText() const;
    [[nodiscard]] QString filePath() const { return m_filePath; }

    // Forgets every answer and gives the space back.
    Q_INVOKABLE void clear();

    static constexpr qint64 maxEntryBytes = 32 * 1024 * 1024;

Q_SIGNALS:
    void changed();

private:
    bool open();
    void rebuild(const QString &reason);
    bool createSchema();
    void removeExpired();
    [[nodiscard]] bool isCorruption(const class QSqlError &error) const;

    const QString m_filePath;
    const CacheAges m_ages;
    const Clock m_clock;
    const QString m_connection;
    bool m_usable = false;
};

// "Önbellekten · 05.03.2025 14:07": when a shown answer was stored, in local time.
[[nodiscard]] QString cacheMark(const QDateTime &storedAt);
