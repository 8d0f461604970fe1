/*
 * Gives the scenes helpers that find objects under the root window by objectName, poll for them,
 * pause, and click items at their centre with synthetic mouse events, and it gathers every scene
 * into one list. Each wait awaits a QTimer, so the event loop, QML and network replies keep
 * running while a scene waits. waitFor and waitForOpened poll every 20 ms until their object turns
 * up, or turns up opened, or the time limit passes, and then return null. allScenes puts this
 * file's native, menu and dialog scenes first, then the query, batch and browser scenes, and
 * renderAll draws them in that order.
 */
#include "scenes.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

QQuickItem *SceneContext::item(const QString &objectName) const
{
    // findChild walks QObject children only, so items without a QObject parent, such as list
    // delegates, are not found here.
    return root->findChild<QQuickItem *>(objectName);
}

QObject *SceneContext::object(const QString &objectName) const
{
    return root->findChild<QObject *>(objectName);
}

QCoro::Task<QObject *> SceneContext::waitFor(QString objectName, int limitMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (!object(objectName) && clock.elapsed() < limitMs) {
        QTimer timer;
        timer.start(20ms);
        co_await timer;
    }
    co_return object(objectName);
}

QCoro::Task<QObject *> SceneContext::waitForOpened(QString objectName, int limitMs) const
{
    // The object must exist and have its "opened" property true; otherwise the result is null.
    const auto opened = [&] {
        QObject *found = object(objectName);
        return found && found->property("opened").toBool() ? found : nullptr;
    };
    QElapsedTimer clock;
    clock.start();
    while (!opened() && clock.elapsed() < limitMs) {
        QTimer timer;
        timer.start(20ms);
        co_await timer;
    }
    co_return opened();
}

QCoro::Task<> SceneContext::settle(int ms) const
{
    QTimer timer;
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
}

void SceneContext::click(QQuickItem *item) const
{
    if (!item)
        return;
    // The centre is mapped into window coordinates and rounded by toPoint; e.g. a 100×40 item at
    // (200, 300) is clicked at (250, 320). A null item is ignored.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(root, Qt::LeftButton, {}, centre.toPoint());
}

namespace {

// Opens the about dialog as browser mode's menu does, with the large logo mark.
QCoro::Task<> openAboutDialog(SceneContext &scene)
{
    // The component is parented to the root window, so it stays alive while the dialog that
    // receives it is open.
    auto *icon = new QQmlComponent(qmlEngine(scene.root), scene.root);
    icon->setData("import Zemvista.Theme\nLogoMark { size: 64 }", QUrl());
    QVariant dialog;
    QMetaObject::invokeMethod(scene.root, "openAboutDialog", Q_RETURN_ARG(QVariant, dialog),
                              Q_ARG(QVariant, QVariant::fromValue(icon)));
    co_await scene.settle();
}

}  // namespace

QList<Scene> allScenes()
{
    QList<Scene> scenes = {
        {QStringLiteral("native-address"),
         [](SceneContext &) -> QCoro::Task<> {
             co_return;
         }},
        {QStringLiteral("native-parcel"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.object(QStringLiteral("tabBar"))->setProperty("currentIndex", 1);
             co_await scene.settle(500);
         }},
        {QStringLiteral("about"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openAboutDialog(scene);
         }},
        {QStringLiteral("licenses"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openAboutDialog(scene);
             scene.click(scene.item(QStringLiteral("viewLicensesButton")));
             co_await scene.settle();
         }},
        {QStringLiteral("licenses-text"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openAboutDialog(scene);
             scene.click(scene.item(QStringLiteral("viewLicensesButton")));
             co_await scene.settle();
             QTest::keyClick(scene.root, Qt::Key_Return);
         }},
        // The overflow menu both modes share, here with native mode's entries.
        {QStringLiteral("overflow-menu"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.click(scene.item(QStringLiteral("overflowMenuButton")));
             co_await scene.settle();
         }},
        {QStringLiteral("theme-menu"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.click(scene.item(QStringLiteral("themeMenuButton")));
             co_await scene.settle();
         }},
        // The keyboard focus on the globe button: its focus ring and its tooltip.
        {QStringLiteral("native-focus-button"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // Two Tab presses reach the globe button. 900 ms leaves time for its tooltip to
             // appear.
             for (int step = 0; step < 2; ++step) QTest::keyClick(scene.root, Qt::Key_Tab);
             co_await scene.settle(900);
         }},
        {QStringLiteral("native-focus-tab"),
         [](SceneContext &scene) -> QCoro::Task<> {
             for (int step = 0; step < 5; ++step) QTest::keyClick(scene.root, Qt::Key_Tab);
             co_return;
         }},
        {QStringLiteral("native-focus-field"),
         [](SceneContext &scene) -> QCoro::Task<> {
             for (int step = 0; step < 6; ++step) QTest::keyClick(scene.root, Qt::Key_Tab);
             co_return;
         }},
    };
    // The order of this list is the order in which the scenes are rendered.
    scenes.append(queryScenes());
    scenes.append(batchScenes());
    scenes.append(browserScenes());
    return scenes;
}
