#include "answercache.h"

#include "cachelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>

namespace {

// The schema this program writes; a file with any other version is rebuilt, it is a cache.
constexpr int schemaVersion = 1;

std::atomic<int> connectionSerial{0};

std::chrono::seconds days(const QSettings &settings, const QString &key,
                          std::chrono::seconds fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok || value < 0 || value > 3650)
        return fallback;
    return std::chrono::days(value);
}

QDateTime currentUtc()
{
    return QDateTime::currentDateTimeUtc();
}

}  // namespace

CacheAges CacheAges::fromSettings(const QSettings &settings)
{
    CacheAges ages;
    ages.lists = days(settings, QStringLiteral("cache/listDays"), ages.lists);
    ages.records = days(settings, QStringLiteral("cache/recordDays"), ages.records);
    ages.files = days(settings, QStringLiteral("cache/fileDays"), ages.files);
    return ages;
}

std::chrono::seconds CacheAges::of(AnswerKind kind) const
{
    switch (kind) {
        case AnswerKind::List:
            return lists;
        case AnswerKind::Record:
            return records;
        case AnswerKind::File:
            return files;
    }
    return std::chrono::seconds(0);
}

AnswerCache::AnswerCache(QString filePath, CacheAges ages, Clock clock, QObject *parent)
    : QObject(parent),
      m_filePath(std::move(filePath)),
      m_ages(ages),
      m_clock(clock ? std::move(clock) : Clock(currentUtc)),
      m_connection(QStringLiteral("zemvista-cache-") + QString::number(++connectionSerial))
{
    if (!open())
        rebuild(QStringLiteral("unreadable"));
    if (m_usable)
        removeExpired();
}

AnswerCache::~AnswerCache()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString AnswerCache::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Zemvista/answers.sqlite"));
}

bool AnswerCache::open()
{
    m_usable = false;
    if (!m_filePath.isEmpty() && !QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        qCWarning(lcCache) << "cannot create the folder of" << m_filePath;
        return true;  // nothing to rebuild: the cache is simply off
    }
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_filePath.isEmpty() ? QStringLiteral(":memory:") : m_filePath);
    // Another process (the command line beside the program) may be writing: wait a little,
    // then treat the answer as missing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=500"));
    if (!db.open()) {
        qCWarning(lcCache) << "cannot open" << m_filePath << db.lastError().text();
        return !isCorruption(db.lastError());
    }
    // No full check: it would read every kept file at every start. A file that is not a
    // database fails the first query below, damage in the table fails the sweep of expired
    // answers that follows, and damage anywhere else the query that meets it.
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return false;
    const int found = version.value(0).toInt();
    if (found == 0) {
        if (!createSchema())
            return false;
    } else if (found != schemaVersion) {
        qCInfo(lcCache) << "cache schema" << found << "is not this program's";
        return false;
    }
    // A cache: an answer lost to a power cut is fetched again, and a file a power cut broke is
    // rebuilt, so no write waits for the disk.
    QSqlQuery fast(db);
    fast.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    m_usable = true;
    return true;
}

bool AnswerCache::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    return query.exec(QStringLiteral(
               "CREATE TABLE IF NOT EXISTS answers (kind INTEGER NOT NULL, key TEXT NOT NULL, "
               "stored_at INTEGER NOT NULL, name TEXT NOT NULL, data BLOB NOT NULL, "
               "PRIMARY KEY (kind, key))")) &&
           query.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
}

void AnswerCache::rebuild(const QString &reason)
{
    qCWarning(lcCache) << "rebuilding the answer cache" << m_filePath << "(" << reason << ")";
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (!m_filePath.isEmpty()) {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            const QString path = m_filePath + QLatin1String(suffix);
            if (QFileInfo::exists(path) && !QFile::remove(path))
                qCWarning(lcCache) << "cannot remove" << path;
        }
    }
    if (!open() || !m_usable) {
        qCWarning(lcCache) << "the answer cache stays off for this run";
        m_usable = false;
    }
    Q_EMIT changed();
}

bool AnswerCache::isCorruption(const QSqlError &error) const
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // SQLITE_CORRUPT and SQLITE_NOTADB, with or without an extended code.
    return ok && ((code & 0xff) == 11 || (code & 0xff) == 26);
}

void AnswerCache::removeExpired()
{
    std::optional<QSqlError> damage;
    {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("DELETE FROM answers WHERE kind = ? AND stored_at < ?"));
        const qint64 now = m_clock().toMSecsSinceEpoch();
        for (AnswerKind kind : {AnswerKind::List, AnswerKind::Record, AnswerKind::File}) {
            query.addBindValue(int(kind));
            query.addBindValue(now - qint64(m_ages.of(kind).count()) * 1000);
            if (query.exec())
                continue;
            qCWarning(lcCache) << "cannot remove expired answers:" << query.lastError().text();
            if (isCorruption(query.lastError())) {
                damage = query.lastError();
                break;
            }
        }
    }
    if (damage)
        rebuild(damage->text());
}

void AnswerCache::store(AnswerKind kind, const QString &key, const QByteArray &data,
                        const QString &name)
{
    if (!m_usable || data.size() > maxEntryBytes)
        return;
    std::optional<QSqlError> failure;
    {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(
            QStringLiteral("INSERT OR REPLACE INTO answers (kind, key, stored_at, name, data) "
                           "VALUES (?, ?, ?, ?, ?)"));
        query.addBindValue(int(kind));
        query.addBindValue(key);
        query.addBindValue(m_clock().toMSecsSinceEpoch());
        query.addBindValue(name.isNull() ? QStringLiteral("") : name);
        query.addBindValue(data);
        if (!query.exec())
            failure = query.lastError();
    }
    if (failure) {
        qCWarning(lcCache) << "cannot store" << key << failure->text();
        if (isCorruption(*failure))
            rebuild(failure->text());
        return;
    }
    Q_EMIT changed();
}

std::optional<CachedAnswer> AnswerCache::find(AnswerKind kind, const QString &key)
{
    if (!m_usable)
        return std::nullopt;
    std::optional<CachedAnswer> found;
    std::optional<QSqlError> failure;
    {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(
            QStringLiteral("SELECT stored_at, name, data FROM answers WHERE kind = ? AND key = ?"));
        query.addBindValue(int(kind));
        query.addBindValue(key);
        if (!query.exec()) {
            failure = query.lastError();
        } else if (query.next()) {
            const QDateTime storedAt =
                QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC);
            if (storedAt.secsTo(m_clock()) <= m_ages.of(kind).count())
                found =
                    CachedAnswer{query.value(2).toByteArray(), query.value(1).toString(), storedAt};
        } else if (query.lastError().isValid()) {
            failure = query.lastError();
        }
    }
    if (failure) {
        qCWarning(lcCache) << "cannot read" << key << failure->text();
        if (isCorruption(*failure))
            rebuild(failure->text());
    }
    return found;
}

qint64 AnswerCache::sizeBytes() const
{
    if (!m_usable)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral(
            "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()")) ||
        !query.next())
        return 0;
    return query.value(0).toLongLong();
}

QString AnswerCache::sizeText() const
{
    const qint64 bytes = sizeBytes();
    if (bytes < 1000 * 1024)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    // A point as the decimal mark, as every number the program shows.
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

void AnswerCache::clear()
{
    if (!m_usable)
        return;
    std::optional<QSqlError> failure;
    {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        if (!query.exec(QStringLiteral("DELETE FROM answers")) ||
            !query.exec(QStringLiteral("VACUUM")))
            failure = query.lastError();
    }
    if (failure) {
        qCWarning(lcCache) << "cannot clear the cache:" << failure->text();
        // Whatever is wrong with the file, an empty new one is what was asked for.
        rebuild(failure->text());
        return;
    }
    qCInfo(lcCache) << "answer cache cleared";
    Q_EMIT changed();
}

QString cacheMark(const QDateTime &storedAt)
{
    return QStringLiteral("Önbellekten · ") +
           storedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}
