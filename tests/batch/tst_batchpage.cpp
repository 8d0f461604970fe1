// The "Toplu İndirme" page as the user meets it: the rows of the chosen file, a run that stops
// at the daily limit and goes on with "Devam et", the stop button, and a file it refuses.
#include "quickitems.h"
#include "services/qmlsingletons.h"

#include <batchjournal.h>
#include <tkgmstandin.h>
#include <webenginetesting.h>

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

class TestBatchPage : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    // Client and cache are published through the Foreign instance pointers so the QML page uses
    // them; the client lives for the whole test case, the cache for one test.
    std::unique_ptr<TkgmClient> m_client;
    std::unique_ptr<AnswerCache> m_cache;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Both point into the current engine and are set again in init after each new load.
    QQuickWindow *m_root = nullptr;
    QObject *m_controller = nullptr;

    QQuickItem *item(const QString &objectName) const
    {
        // Only visible items are found, so a hidden control counts as absent.
        return findVisibleItem(m_root->contentItem(), objectName);
    }

    QVariant property(const QString &objectName, const char *name) const
    {
        QQuickItem *found = item(objectName);
        return found ? found->property(name) : QVariant();
    }

    void click(const QString &objectName)
    {
        QQuickItem *target = item(objectName);
        // A missing or disabled target fails the test at once, naming the object.
        QVERIFY2(target, qPrintable(objectName));
        QVERIFY(target->isEnabled());
        // Positioners and layouts place what just appeared at their next polish; until then a
        // button shown a moment ago may still cover the one aimed at.
        QVERIFY(QQuickTest::qWaitForPolish(m_root));
        // The centre is mapped to scene coordinates because mouseClick on the window takes window
        // positions.
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_root, Qt::LeftButton, {}, centre.toPoint());
    }

    QString rowState(int number) const
    {
        QQuickItem *row = item(u"batchRow:"_s + QString::number(number));
        QQuickItem *state = row ? findVisibleItem(row, u"stateText"_s) : nullptr;
        return state ? state->property("text").toString() : QString();
    }

    QString message() const { return property(u"messagePanel"_s, "text").toString(); }

    // Read afresh on every call, so QTRY_VERIFY can poll it until the run is over.
    bool ended() const { return m_controller->property("runState").toInt() == 3; }

    void choose(const QString &csv)
    {
        const QString input = m_dir->filePath(u"parseller.csv"_s);
        QFile file(input);
        // Truncate so a shorter CSV leaves nothing of a longer one written before; the text goes
        // out as UTF-8.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(csv.toUtf8());
        file.close();
        QDir().mkpath(m_dir->filePath(u"out"_s));
        // Pace 0 makes rows run without delay; a test that needs a slower run sets it again after
        // choose.
        m_controller->setProperty("paceMilliseconds", 0);
        m_controller->setProperty("inputPath", input);
        m_controller->setProperty("folder", m_dir->filePath(u"out"_s));
    }

public:
    // QTEST_MAIN calls initMain before it creates the application object.
    static void initMain() { WebEngineTesting::initialize(); }

private Q_SLOTS:
    void initTestCase()
    {
        WebEngineTesting::start();
        QQuickStyle::setStyle(u"Material"_s);
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
        // Set before any engine loads, so every BatchPage created later finds this client.
        TkgmClientForeign::instance = m_client.get();
    }

    void init()
    {
        // Any warning during a test, QML warnings included, fails it.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        m_dir = std::make_unique<QTemporaryDir>();
        // A new cache each test, so the counts of one test start without answers kept by another.
        m_cache = std::make_unique<AnswerCache>(QString());
        AnswerCacheForeign::instance = m_cache.get();
        m_standin.setDailyLimit(std::nullopt);
        m_standin.newDay();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(u"qrc:/"_s);
        // The page is loaded inside a 1100 by 900 window from inline QML; the qrc:/ import path
        // lets Zemvista.Batch resolve from resources.
        m_engine->loadData(
            "import QtQuick\nimport QtQuick.Controls\nimport Zemvista.Batch\n"
            "ApplicationWindow { width: 1100; height: 900; visible: true\n"
            "  BatchPage { anchors.fill: parent } }");
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_root = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_root);
        QVERIFY(QTest::qWaitForWindowExposed(m_root));
        // The controller comes from the page, so tests can set its properties directly as well as
        // click.
        m_controller = item(u"batchPage"_s)->property("controller").value<QObject *>();
        QVERIFY(m_controller);
    }

    void cleanup()
    {
        // Dropping the engine gives each test a fresh page and controller; m_root is cleared
        // because it pointed into that engine.
        m_engine.reset();
        m_root = nullptr;
    }

    void stopsAtTheLimitAndGoesOn()
    {
        choose(
            u"il;ilçe;mahalle;ada;parsel\n"_s
            "İzmir;Bornova;Kazımdirik;101;1\n"
            "İzmir;Bornova;Bilinmeyen;1;2\n"
            "İzmir;Bornova;Kazımdirik;103;3\n"
            "İzmir;Bornova;Kazımdirik;104;4\n"_s);
        // Rows appear only once the page has read the file, so the test waits for the first data
        // row.
        QTRY_COMPARE(rowState(2), u"bekliyor"_s);
        QCOMPARE(property(u"startButton"_s, "text").toString(), u"Başlat"_s);
        // Two lists, then a record and a file for the first and the third row.
        m_standin.setDailyLimit(6);
        click(u"startButton"_s);
        QTRY_VERIFY(ended());
        QCOMPARE(rowState(2), u"kaydedildi"_s);
        // The row with the unknown neighbourhood fails without stopping the run; the rows after it
        // still save.
        QCOMPARE(rowState(3), u"hata"_s);
        QCOMPARE(rowState(4), u"kaydedildi"_s);
        // Row 5 was never asked for, because the limit of six was reached before it.
        QCOMPARE(rowState(5), u"bekliyor"_s);
        QVERIFY2(message().contains(u"günlük sorgu limitine ulaşıldı; toplu indirme 5. satırda"_s),
                 qPrintable(message()));
        QCOMPARE(property(u"startButton"_s, "text").toString(), u"Devam et"_s);
        QVERIFY(item(u"openFolderButton"_s));

        m_standin.setDailyLimit(std::nullopt);
        // With the limit lifted the same button goes on from row 5 instead of starting over.
        click(u"startButton"_s);
        QTRY_VERIFY(ended());
        QCOMPARE(rowState(5), u"kaydedildi"_s);
        QVERIFY2(message().startsWith(u"Bitti: 3 satır kaydedildi, 1 satırda hata var"_s),
                 qPrintable(message()));
        QCOMPARE(property(u"countsText"_s, "text").toString(),
                 u"4/4 satır · 3 kaydedildi · 1 hata · 0 önbellekten"_s);
        QCOMPARE(property(u"startButton"_s, "text").toString(), u"Başlat"_s);
        // One dxf file per saved row, none for the failed one.
        QCOMPARE(QDir(m_dir->filePath(u"out"_s)).entryList({u"*.dxf"_s}).size(), 3);
    }

    void stopButtonEndsTheRun()
    {
        QString csv = u"mahalleId,ada,parsel\n"_s;
        for (int i = 1; i <= 6; ++i) csv += u"131005,%1,%2\n"_s.arg(300 + i).arg(i);
        choose(csv);
        // The 300 ms pace, set after choose, leaves time to click stop while rows are still
        // pending.
        m_controller->setProperty("paceMilliseconds", 300);
        click(u"startButton"_s);
        QTRY_COMPARE(rowState(2), u"kaydedildi"_s);
        click(u"stopButton"_s);
        QTRY_VERIFY(ended());
        QVERIFY2(message().contains(u"satırda durduruldu"_s), qPrintable(message()));
        QVERIFY(BatchJournal::hasUnfinished(m_dir->filePath(u"out"_s)));
        QCOMPARE(property(u"startButton"_s, "text").toString(), u"Devam et"_s);
        // Row 7, the last, must still be waiting after the stop, and the journal keeps the batch
        // open for a resume.
        QCOMPARE(rowState(7), u"bekliyor"_s);
    }

    void formatsAreChosenWithTheBoxes()
    {
        QCOMPARE(m_controller->property("formats").toStringList(), QStringList{u"dxf"_s});
        click(u"formatBox_pdf"_s);
        click(u"formatBox_dxf"_s);
        // Ticking pdf and then unticking dxf leaves pdf as the only format.
        QCOMPARE(m_controller->property("formats").toStringList(), QStringList{u"pdf"_s});
    }

    void unreadableFileIsSaidAndCannotStart()
    {
        // The header has no "ada" and "parsel" columns, so the page names them and keeps the start
        // button disabled.
        choose(u"il;ilçe;mahalle\nİzmir;Bornova;Erzene\n"_s);
        QTRY_VERIFY(message().startsWith(u"CSV dosyasının ilk satırında \"ada\" ve \"parsel\""_s));
        QVERIFY(!property(u"startButton"_s, "enabled").toBool());
    }
};

QTEST_MAIN(TestBatchPage)
#include "tst_batchpage.moc"
