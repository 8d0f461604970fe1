// The browser screen's controls as a user meets them, by mouse, keyboard and the
// accessibility interface: the app bar's buttons and their enablement, the menu, the status
// strip, and the two signals the screen gives its shell.
#include "browserharness.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCloseEvent>
#include <QPointer>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Answers every request with an HTML page that echoes the request target, so each address loads as
// a distinct page the history can move between.
HttpTestResponse page(const RecordedHttpRequest &request)
{
    HttpTestResponse response;
    response.headers.append({QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")});
    response.body = "<!DOCTYPE html><html><body><p>" + request.target + "</p></body></html>";
    return response;
}

// Depth-first, pre-order search over visual child items, returning the first match or null.
// Non-visual objects such as the menu are found with findChild instead.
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

}  // namespace

class TestBrowserScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserHarness> m_browser;

    QQuickItem *item(const QString &objectName) const
    {
        // Searches from the harness window's content item, so only items inside the current
        // screen's window are found.
        return findItem(m_browser->window()->contentItem(), objectName);
    }

    // The click goes to the window at the item's centre in scene coordinates, so it passes through
    // the same input handling a user's click would. If QVERIFY fails here, it returns only from
    // this helper.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_browser->window(), Qt::LeftButton, {}, centre.toPoint());
    }

    QString pageAddress(const char *path) const
    {
        return m_browser->webOrigin() + QLatin1String(path);
    }

    // A history of three pages, on the last.
    void walkThreePages()
    {
        // Three loads in order leave a and b behind c and nothing ahead of it.
        QVERIFY(m_browser->load(pageAddress("/a.html")));
        QVERIFY(m_browser->load(pageAddress("/b.html")));
        QVERIFY(m_browser->load(pageAddress("/c.html")));
        QVERIFY(m_browser->controller()->canGoBack());
    }

public:
    // QTEST_MAIN calls initMain before it constructs the application object, so the harness is
    // initialised first.
    static void initMain() { BrowserHarness::initialize(); }

private Q_SLOTS:
    // One harness serves every case, with the echo handler above. init reopens the screen before
    // each case.
    void initTestCase() { m_browser = std::make_unique<BrowserHarness>(page); }

    void init() { QVERIFY(m_browser->openScreen()); }

    void cleanupTestCase() { m_browser.reset(); }

    // Each app-bar button has a tooltip equal to its accessible name, offers a press action, and
    // is reachable by Tab.
    void appBarControls_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::addRow("switch") << u"switchToNativeButton"_s << u"Native sorgu moduna geç"_s;
        QTest::addRow("back") << u"backButton"_s << u"Geri"_s;
        QTest::addRow("forward") << u"forwardButton"_s << u"İleri"_s;
        QTest::addRow("reload") << u"reloadButton"_s << u"Yenile"_s;
        QTest::addRow("menu") << u"overflowMenuButton"_s << u"Menü"_s;
    }
    void appBarControls()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QQuickItem *button = item(objectName);
        QVERIFY(button);
        QCOMPARE(button->property("toolTipText").toString(), name);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY(accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        QCOMPARE(button->activeFocusOnTab(), true);
    }

    // Reload is usable from the start. Back and forward follow the history only once each load has
    // finished, hence the waiting comparisons.
    void historyButtonsFollowTheFinishedLoads()
    {
        QCOMPARE(item(u"reloadButton"_s)->isEnabled(), true);
        walkThreePages();
        QCOMPARE(item(u"backButton"_s)->isEnabled(), true);
        QCOMPARE(item(u"forwardButton"_s)->isEnabled(), false);
        click(item(u"backButton"_s));
        WAIT_COMPARE(m_browser->controller()->pageUrl(), QUrl(pageAddress("/b.html")));
        WAIT_VERIFY(item(u"forwardButton"_s)->isEnabled());
        click(item(u"forwardButton"_s));
        WAIT_COMPARE(m_browser->controller()->pageUrl(), QUrl(pageAddress("/c.html")));
    }

    // Back and forward are disabled from the start, also while the first page loads.
    void firstStateBeforeAnyLoadFinished()
    {
        // Closes the harness screen and clears the server's records before a separate window is
        // built for this case.
        m_browser->closeScreen();
        m_browser->server().clear();
        // Right after creation, before the first page has answered.
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        // The qrc:/ import path lets the Zemvista.Browser module resolve from the program's
        // resources.
        engine.loadData(
            "import QtQuick\nimport QtQuick.Controls\nimport Zemvista.Browser\n"
            "ApplicationWindow { visible: true; width: 800; height: 600;"
            " BrowserScreen { anchors.fill: parent } }");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QQuickItem *back = findItem(window->contentItem(), u"backButton"_s);
        QQuickItem *forward = findItem(window->contentItem(), u"forwardButton"_s);
        // Checked before any event is processed, so this is the state right after creation.
        QCOMPARE(back->isEnabled(), false);
        QCOMPARE(forward->isEnabled(), false);
        auto *screen = findItem(window->contentItem(), u"browserScreen"_s);
        auto *controller = screen->property("controller").value<BrowserController *>();
        WAIT_VERIFY(controller->status().kind == AppStatusKind::Loading);
        // The screen's first load goes to the web origin's root. Back stays disabled while it
        // runs, until the page is ready.
        QCOMPARE(controller->status(), AppStatus::loading(pageAddress("/")));
        QCOMPARE(back->isEnabled(), false);
        WAIT_COMPARE(controller->status(), AppStatus::pageReady());
    }

    void accessiblePressActsOnce()
    {
        walkThreePages();
        QAccessibleInterface *back = QAccessible::queryAccessibleInterface(item(u"backButton"_s));
        // One accessibility press. After b is reached, the 500 ms pause confirms no second step
        // back to a follows.
        back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        WAIT_COMPARE(m_browser->controller()->pageUrl(), QUrl(pageAddress("/b.html")));
        BrowserHarness::pause(500);
        QCOMPARE(m_browser->controller()->pageUrl(), QUrl(pageAddress("/b.html")));
    }

    void keyboardReachesTheMenu()
    {
        // The screen is a QML item, so its signal is named by string with the SIGNAL macro.
        QSignalSpy about(m_browser->screen(), SIGNAL(aboutRequested(QQuickItem *)));
        m_browser->window()->requestActivate();
        item(u"switchToNativeButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        // Presses Tab at most six times, stopping once the menu button has focus. The check at 560
        // fails if it was never reached.
        for (int step = 0;
             step < 6 && m_browser->window()->activeFocusItem() != item(u"overflowMenuButton"_s);
             ++step)
            QTest::keyClick(m_browser->window(), Qt::Key_Tab);
        QCOMPARE(m_browser->window()->activeFocusItem(), item(u"overflowMenuButton"_s));
        QTest::keyClick(m_browser->window(), Qt::Key_Space);
        QObject *menu = m_browser->screen()->findChild<QObject *>(u"overflowMenu"_s);
        WAIT_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(m_browser->window(), Qt::Key_Down);
        QTest::keyClick(m_browser->window(), Qt::Key_Down);
        QTest::keyClick(m_browser->window(), Qt::Key_Return);
        // Choosing the about entry emits aboutRequested once, and the menu then closes.
        WAIT_COMPARE(about.size(), 1);
        WAIT_VERIFY(!menu->property("visible").toBool());
    }

    void homeEntryLoadsTheWebApplication()
    {
        QVERIFY(m_browser->load(pageAddress("/a.html")));
        QObject *menu = m_browser->screen()->findChild<QObject *>(u"overflowMenu"_s);
        click(item(u"overflowMenuButton"_s));
        WAIT_VERIFY(menu->property("opened").toBool());
        QQuickItem *home = item(u"homeMenuItem"_s);
        QCOMPARE(home->property("text").toString(), u"Ana sayfa"_s);
        QCOMPARE(item(u"aboutMenuItem"_s)->property("text").toString(), u"Hakkında"_s);
        BrowserHarness::pause(300);
        click(home);
        // The home entry leads to the web origin's root, and the status returns to page-ready.
        WAIT_COMPARE(m_browser->controller()->pageUrl(), QUrl(pageAddress("/")));
        WAIT_COMPARE(m_browser->controller()->status(), AppStatus::pageReady());
    }

    void switchButtonLeavesBrowserMode()
    {
        QSignalSpy leave(m_browser->screen(), SIGNAL(switchToNative()));
        click(item(u"switchToNativeButton"_s));
        // Compared without waiting: the click emits switchToNative at once.
        QCOMPARE(leave.size(), 1);
    }

    // The page's developer tools open in a window of the program, one at a time, from either key.
    void developerToolsOpenInAWindowOfTheProgram()
    {
        m_browser->window()->requestActivate();
        QTest::keyClick(m_browser->window(), Qt::Key_F12);
        QObject *tools = nullptr;
        WAIT_VERIFY((tools = m_browser->screen()->property("devTools").value<QObject *>()));
        QCOMPARE(tools->property("inspectedView").value<QObject *>(), item(u"webView"_s));
        m_browser->window()->requestActivate();
        QTest::keyClick(m_browser->window(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        BrowserHarness::pause(300);
        QCOMPARE(m_browser->screen()->property("devTools").value<QObject *>(), tools);
        // A QPointer becomes null when its object is destroyed, which shows the window was
        // deleted, not merely hidden.
        QPointer<QObject> closing(tools);
        // What the window manager's close button sends.
        QCloseEvent close;
        QCoreApplication::sendEvent(tools, &close);
        WAIT_VERIFY(!m_browser->screen()->property("devTools").value<QObject *>());
        WAIT_VERIFY(!closing);
    }

    // The tools' own close control (the cross in their toolbar) closes their window too.
    void developerToolsCloseThemselves()
    {
        m_browser->window()->requestActivate();
        QTest::keyClick(m_browser->window(), Qt::Key_F12);
        QObject *tools = nullptr;
        WAIT_VERIFY((tools = m_browser->screen()->property("devTools").value<QObject *>()));
        QPointer<QObject> closing(tools);
        auto *view = tools->findChild<QObject *>(u"devToolsView"_s);
        // The script runs only after the tools page has fully finished loading.
        WAIT_VERIFY(view->property("loadProgress").toInt() == 100 &&
                    !view->property("loading").toBool());
        // runJavaScript is invoked by name, since the view's type is reached only through QObject
        // here.
        QMetaObject::invokeMethod(view, "runJavaScript",
                                  Q_ARG(QString, u"InspectorFrontendHost.closeWindow()"_s));
        WAIT_VERIFY(!closing);
        QVERIFY(!m_browser->screen()->property("devTools").value<QObject *>());
    }

    // The strip shows the status message and the web origin's host. Its busy bar is hidden while
    // idle, and accessibility sees it as a status bar named by the message.
    void statusStripShowsTheStatusAndTheHost()
    {
        QCOMPARE(item(u"statusMessage"_s)->property("text").toString(),
                 u"Hazır — sorgu yapın ve DXF indirin"_s);
        QCOMPARE(item(u"statusHost"_s)->property("text").toString(), u"localhost"_s);
        QCOMPARE(item(u"statusBusyBar"_s)->isVisible(), false);
        QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(item(u"statusStrip"_s));
        QCOMPARE(strip->role(), QAccessible::StatusBar);
        QCOMPARE(strip->text(QAccessible::Name), u"Hazır — sorgu yapın ve DXF indirin"_s);
        // A strip under way shows its bar and keeps its height.
        const qreal height = item(u"statusStrip"_s)->height();
        item(u"statusStrip"_s)->setProperty("kind", int(AppStatusKind::Downloading));
        QCOMPARE(item(u"statusBusyBar"_s)->isVisible(), true);
        // The busy bar appears inside the strip without changing its height.
        QCOMPARE(item(u"statusStrip"_s)->height(), height);
    }
};

// QTEST_MAIN creates a full application object, which the windows need.
QTEST_MAIN(TestBrowserScreen)
#include "tst_browserscreen.moc"
