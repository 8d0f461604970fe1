// The answer cache's file: keeping and finding answers by kind, their ages, the settings that
// set them, and files that are not a readable cache.
#include <answercache.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QDateTime start(QDate(2025, 3, 5), QTime(11, 7), Qt::UTC);

// A cache whose clock the test moves.
struct ClockedCache
{
    QDateTime now = start;
    AnswerCache cache;

    ClockedCache(const QString &path, CacheAges ages = {}, QDateTime at = start)
        : now(std::move(at)), cache(path, ages, [this] { return now; })
    {
    }
};

}  // namespace

Q_DECLARE_METATYPE(AnswerKind)

class TestAnswerCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void keptAnswersExpireByKind_data()
    {
        QTest::addColumn<AnswerKind>("kind");
        QTest::addColumn<qint64>("ageMinutes");
        QTest::addColumn<int>("recordDays");
        QTest::addColumn<bool>("found");

        const qint64 day = 24 * 60;
        QTest::addRow("list of 29 days") << AnswerKind::List << 29 * day << 7 << true;
        QTest::addRow("list past 30 days") << AnswerKind::List << 30 * day + 1 << 7 << false;
        QTest::addRow("record of a week less a minute")
            << AnswerKind::Record << 7 * day - 1 << 7 << true;
        QTest::addRow("record past a week") << AnswerKind::Record << 7 * day + 1 << 7 << false;
        QTest::addRow("file past a week") << AnswerKind::File << 8 * day << 7 << false;
        QTest::addRow("record past a setting of 2 days")
            << AnswerKind::Record << 2 * day + 1 << 2 << false;
        QTest::addRow("list not shortened by the records' setting")
            << AnswerKind::List << 10 * day << 2 << true;
    }

    void keptAnswersExpireByKind()
    {
        QFETCH(AnswerKind, kind);
        QFETCH(qint64, ageMinutes);
        QFETCH(int, recordDays);
        QFETCH(bool, found);

        CacheAges ages;
        ages.records = std::chrono::days(recordDays);
        const QString file = path(QString::fromLatin1(QTest::currentDataTag()) + u".sqlite"_s);
        {
            ClockedCache clocked(file, ages);
            clocked.cache.store(kind, u"http://registry/a"_s, "answer", u"a.dxf"_s);
            // Same address, other kind: a separate entry.
            clocked.cache.store(kind == AnswerKind::List ? AnswerKind::Record : AnswerKind::List,
                                u"http://registry/a"_s, "other");
            clocked.now = start.addSecs(ageMinutes * 60);
            const std::optional<CachedAnswer> kept =
                clocked.cache.find(kind, u"http://registry/a"_s);
            QCOMPARE(kept.has_value(), found);
            if (found) {
                QCOMPARE(kept->data, QByteArray("answer"));
                QCOMPARE(kept->name, u"a.dxf"_s);
                QCOMPARE(kept->storedAt, start);
            }
        }
        // Opened again at that time, an expired entry is gone from the file as well.
        ClockedCache reopened(file, ages, start.addSecs(ageMinutes * 60));
        QCOMPARE(reopened.cache.find(kind, u"http://registry/a"_s).has_value(), found);
        reopened.now = start;
        QCOMPARE(reopened.cache.find(kind, u"http://registry/a"_s).has_value(), found);
    }

    void agesFromSettings_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("days");

        QTest::addRow("missing") << QVariant() << qint64(7);
        QTest::addRow("ten days") << QVariant(u"10"_s) << qint64(10);
        QTest::addRow("none kept") << QVariant(u"0"_s) << qint64(0);
        QTest::addRow("negative") << QVariant(u"-3"_s) << qint64(7);
        QTest::addRow("not a number") << QVariant(u"bir hafta"_s) << qint64(7);
        QTest::addRow("beyond ten years") << QVariant(u"4000"_s) << qint64(7);
    }

    void agesFromSettings()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, days);

        QSettings settings(path(u"settings.ini"_s), QSettings::IniFormat);
        settings.clear();
        if (value.isValid())
            settings.setValue(u"cache/recordDays"_s, value);
        const CacheAges ages = CacheAges::fromSettings(settings);
        QCOMPARE(std::chrono::duration_cast<std::chrono::days>(ages.records).count(), days);
        QCOMPARE(ages.lists, std::chrono::seconds(std::chrono::days(30)));
    }

    void unreadableFileIsRebuilt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("cutHalfOfAGoodOne");
        QTest::addColumn<bool>("otherSchema");
        QTest::addColumn<bool>("junkAfterTheFirstPage");

        QTest::addRow("text") << QByteArray("not a database at all\n") << false << false << false;
        QTest::addRow("zeros") << QByteArray(8192, '\0') << false << false << false;
        QTest::addRow("SQLite header, then junk")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5a') << false << false
            << false;
        QTest::addRow("a good cache cut in half") << QByteArray() << true << false << false;
        QTest::addRow("a newer program's schema") << QByteArray() << false << true << false;
        // Found by the first query that meets the damage, not at start.
        QTest::addRow("a good cache, junk after its first page")
            << QByteArray() << false << false << true;
    }

    void unreadableFileIsRebuilt()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, cutHalfOfAGoodOne);
        QFETCH(bool, otherSchema);
        QFETCH(bool, junkAfterTheFirstPage);

        const QString file = path(QString::fromLatin1(QTest::currentDataTag()) + u".sqlite"_s);
        if (cutHalfOfAGoodOne || otherSchema || junkAfterTheFirstPage) {
            ClockedCache good(file);
            for (int i = 0; i < 200; ++i)
                good.cache.store(AnswerKind::File, u"http://registry/"_s + QString::number(i),
                                 QByteArray(2000, char('a' + i % 26)));
        }
        QFile raw(file);
        if (cutHalfOfAGoodOne) {
            QVERIFY(raw.resize(raw.size() / 2));
        } else if (otherSchema) {
            // A cache written by a newer program: its schema is not this one's.
            QVERIFY(raw.open(QIODevice::ReadWrite));
            QVERIFY(raw.seek(60));  // user_version, big-endian
            QVERIFY(raw.write(QByteArray("\0\0\0\x63", 4)) == 4);
            raw.close();
        } else if (junkAfterTheFirstPage) {
            QVERIFY(raw.open(QIODevice::ReadWrite));
            const qint64 size = raw.size();
            QVERIFY(raw.seek(4096));
            QVERIFY(raw.write(QByteArray(size - 4096, '\x5a')) == size - 4096);
            raw.close();
        } else {
            QVERIFY(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
            raw.write(content);
            raw.close();
        }

        ClockedCache rebuilt(file);
        QVERIFY(!rebuilt.cache.find(AnswerKind::File, u"http://registry/1"_s));
        rebuilt.cache.store(AnswerKind::List, u"http://registry/list"_s, "[]");
        const std::optional<CachedAnswer> kept =
            rebuilt.cache.find(AnswerKind::List, u"http://registry/list"_s);
        QVERIFY(kept);
        QCOMPARE(kept->data, QByteArray("[]"));
    }

    void clearingGivesTheSpaceBack()
    {
        ClockedCache clocked(path(u"clear.sqlite"_s));
        const qint64 empty = clocked.cache.sizeBytes();
        for (int i = 0; i < 50; ++i)
            clocked.cache.store(AnswerKind::File, u"f"_s + QString::number(i),
                                QByteArray(20000, 'x'));
        QVERIFY(clocked.cache.sizeBytes() > empty + 50 * 20000);
        QCOMPARE(clocked.cache.sizeText(),
                 QString::number(clocked.cache.sizeBytes() / (1024.0 * 1024), 'f', 1) + u" MB"_s);
        clocked.cache.clear();
        QVERIFY(!clocked.cache.find(AnswerKind::File, u"f1"_s));
        QCOMPARE(clocked.cache.sizeBytes(), empty);
        QVERIFY(clocked.cache.sizeText().endsWith(u" KB"_s));
    }

    void oversizedAnswerIsNotKept()
    {
        ClockedCache clocked{QString()};
        clocked.cache.store(AnswerKind::File, u"big"_s,
                            QByteArray(AnswerCache::maxEntryBytes + 1, 'x'));
        QVERIFY(!clocked.cache.find(AnswerKind::File, u"big"_s));
    }

    void markShowsLocalTime()
    {
        const QDateTime local(QDate(2025, 3, 5), QTime(14, 7));
        QCOMPARE(cacheMark(local.toUTC()), u"Önbellekten · 05.03.2025 14:07"_s);
    }
};

QTEST_GUILESS_MAIN(TestAnswerCache)
#include "tst_answercache.moc"
