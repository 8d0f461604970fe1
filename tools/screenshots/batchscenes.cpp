// Scenes of the app bar's menu, the "Toplu İndirme" page, and answers the answer cache stood
// in for when the land registry refused for its daily limit.
#include "scenes.h"

#include <tkgmstandin.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Depth-first search that checks the item itself first, then each visual child in turn. It returns
// the first match, or null when nothing matches.
QQuickItem *findItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Polls up to 100 times, settling 50 ms between tries, and gives null when the item never appears.
QCoro::Task<QQuickItem *> waitForItem(SceneContext &scene, QString objectName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (QQuickItem *found = findItem(scene.root->contentItem(), objectName))
            co_return found;
        co_await scene.settle(50);
    }
    co_return nullptr;
}

// Opens the field's list and waits for the row named "unitRow:" plus the unit. It settles before
// clicking, and again after the choice.
QCoro::Task<> pickUnit(SceneContext &scene, QString field, QString unit)
{
    scene.click(scene.item(field));
    QQuickItem *row = co_await waitForItem(scene, QStringLiteral("unitRow:") + unit);
    co_await scene.settle(300);
    scene.click(row);
    co_await scene.settle(400);
}

QCoro::Task<> openBatchPage(SceneContext &scene)
{
    scene.click(scene.item(QStringLiteral("overflowMenuButton")));
    co_await scene.settle(300);
    scene.click(scene.item(QStringLiteral("batchMenuItem")));
    co_await waitForItem(scene, QStringLiteral("batchPage"));
    co_await scene.settle(400);
}

// A CSV file of twelve rows, two of them wrong, and an empty folder, both kept for the run of
// the program: the page shows their paths.
struct BatchFiles
{
    QString input;
    QString folder;
};

// The static temporary folder lasts until the program ends. The serial gives each call its own
// subfolder ("1", "2", …), so scenes never share files. The ten regular rows use ada 110 + i and
// parsel i: row 1 is 111;1, and row 12 is 122;12.
BatchFiles batchFiles()
{
    static QTemporaryDir dir;
    static int serial = 0;
    const QString base = dir.filePath(QString::number(++serial));
    QDir().mkpath(base + QStringLiteral("/indirilenler"));
    QString text = QStringLiteral("il;ilçe;mahalle;ada;parsel\n");
    for (int i = 1; i <= 12; ++i) {
        if (i == 4)
            text += QStringLiteral("İzmir;Bornova;Cumhuriyet;12;4\n");
        else if (i == 7)
            text += QStringLiteral("İzmir;Bornova;Kazım Dirik;12;7\n");
        else
            text += QStringLiteral("izmir;BORNOVA;Kazımdirik;%1;%2\n").arg(110 + i).arg(i);
    }
    QFile file(base + QStringLiteral("/parseller.csv"));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    // Native separators, because the page shows these paths.
    return {QDir::toNativeSeparators(file.fileName()),
            QDir::toNativeSeparators(base + QStringLiteral("/indirilenler"))};
}

// The controller's properties are set directly, with no file dialogs. A pace of 0 lets the run go
// without waiting between requests.
QCoro::Task<QObject *> chooseBatchFiles(SceneContext &scene)
{
    co_await openBatchPage(scene);
    QObject *controller =
        scene.item(QStringLiteral("batchPage"))->property("controller").value<QObject *>();
    const BatchFiles files = batchFiles();
    controller->setProperty("paceMilliseconds", 0);
    controller->setProperty("inputPath", files.input);
    controller->setProperty("folder", files.folder);
    controller->setProperty("formats", QStringList{QStringLiteral("dxf"), QStringLiteral("pdf")});
    co_await scene.settle(300);
    co_return controller;
}

// Starts the run, then checks its state every 50 ms for up to 200 tries, stopping early once it
// reaches 3.
QCoro::Task<> runToTheEnd(SceneContext &scene, QObject *controller)
{
    QMetaObject::invokeMethod(controller, "start");
    for (int attempt = 0; attempt < 200; ++attempt) {
        co_await scene.settle(50);
        // BatchController.Ended
        if (controller->property("runState").toInt() == 3)
            break;
    }
    co_await scene.settle(300);
}

}  // namespace

QList<Scene> batchScenes()
{
    return {
        {QStringLiteral("app-menu"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.click(scene.item(QStringLiteral("overflowMenuButton")));
             co_await scene.settle();
         }},
        {QStringLiteral("batch-empty"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openBatchPage(scene);
         }},
        {QStringLiteral("batch-chosen"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await chooseBatchFiles(scene);
         }},
        // Stopped at the daily limit after three lists and six answers: rows saved, failed and
        // waiting, and "Devam et".
        {QStringLiteral("batch-limit"),
         [](SceneContext &scene) -> QCoro::Task<> {
             QObject *controller = co_await chooseBatchFiles(scene);
             // A limit of 9 covers the three lists and six answers, and it is set only after the
             // files are chosen, before the run starts.
             scene.standin->setDailyLimit(9);
             co_await runToTheEnd(scene, controller);
         }},
        {QStringLiteral("batch-done"),
         [](SceneContext &scene) -> QCoro::Task<> {
             QObject *controller = co_await chooseBatchFiles(scene);
             co_await runToTheEnd(scene, controller);
         }},
        // A district list kept earlier, shown while the registry refuses for its limit.
        {QStringLiteral("query-picker-cached"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // Switches to the second tab before the province is picked.
             scene.object(QStringLiteral("tabBar"))->setProperty("currentIndex", 1);
             co_await scene.settle(500);
             co_await pickUnit(scene, QStringLiteral("provinceField"), QStringLiteral("Ankara"));
             co_await pickUnit(scene, QStringLiteral("districtField"), QStringLiteral("Çankaya"));
             // With a limit of 0, later requests are refused, so what appears must come from
             // answers cached earlier.
             scene.standin->setDailyLimit(0);
             // Choosing the province again gives the district field a new request.
             co_await pickUnit(scene, QStringLiteral("provinceField"), QStringLiteral("Ankara"));
             scene.click(scene.item(QStringLiteral("districtField")));
             // The district row appearing shows that the cached list was used.
             co_await waitForItem(scene, QStringLiteral("unitRow:Keçiören"));
         }},
        {QStringLiteral("query-detail-cached"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.object(QStringLiteral("tabBar"))->setProperty("currentIndex", 1);
             co_await scene.settle(500);
             co_await pickUnit(scene, QStringLiteral("provinceField"), QStringLiteral("Ankara"));
             co_await pickUnit(scene, QStringLiteral("districtField"), QStringLiteral("Çankaya"));
             co_await pickUnit(scene, QStringLiteral("neighbourhoodField"),
                               QStringLiteral("Kızılay"));
             // Types ada 1895 and parsel 12, and Return starts the query that fills the cache.
             scene.click(scene.item(QStringLiteral("adaField")));
             for (const QChar c : QStringLiteral("1895"))
                 QTest::sendKeyEvent(QTest::Click, scene.root, Qt::Key_unknown, QString(c),
                                     Qt::NoModifier);
             scene.click(scene.item(QStringLiteral("parselField")));
             for (const QChar c : QStringLiteral("12"))
                 QTest::sendKeyEvent(QTest::Click, scene.root, Qt::Key_unknown, QString(c),
                                     Qt::NoModifier);
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(500);
             // Escape closes the detail view. The limit is then set to 0, so the repeated query is
             // answered from the cache.
             QTest::keyClick(scene.root, Qt::Key_Escape);
             co_await scene.settle(500);
             scene.standin->setDailyLimit(0);
             scene.click(scene.item(QStringLiteral("queryButton")));
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(600);
         }},
    };
}
