// The native query screens as the user meets them: the program's root loaded as main()
// loads it, driven by keys and clicks, against the stand-in.
#include "heldsavedialog.h"
#include "quickitems.h"
#include "services/qmlsingletons.h"

#include <accountservices.h>
#include <parceldetailcontroller.h>
#include <parcelgeometrycontroller.h>

#include <blockingwait.h>
#include <parcelfeature.h>

#include <tkgmstandin.h>
#include <transfererror.h>
#include <webenginetesting.h>

#include <algorithm>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPolygonF>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// Drives the QML root through real key and mouse events and checks what appears on screen. Items
// are looked up by objectName. Each test gets a fresh QQmlApplicationEngine: init builds it
// through loadRoot and cleanup destroys it. Services are created once in initTestCase and
// published through the *Foreign::instance pointers, so every engine sees the same objects.
class TestQueryScreens : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    // Built in initTestCase from m_standin's origin and API base. It is declared before m_engine,
    // so it is destroyed after the engine that reads it through TkgmClientForeign::instance.
    std::unique_ptr<TkgmClient> m_client;
    // Declared before m_saveDialog and m_fileOutput, so it is constructed first and its path is
    // valid when m_saveDialog is initialised from it.
    QTemporaryDir m_folder;
    // Its holding flag is reset to false in init. Tests that set it true must release each asked
    // file by name, or the download waits.
    HeldSaveDialog m_saveDialog{m_folder.path()};
    // Created in initTestCase with m_saveDialog and two folder callbacks that both return
    // m_folder's path.
    std::unique_ptr<FileOutput> m_fileOutput;
    // Published as AnswerCacheForeign::instance and cleared in cleanup. Tests also store into it
    // and clear it directly.
    AnswerCache m_cache{QString()};
    // The query screens are behind the sign-in gate: a user is signed in on a real backend.
    QNetworkAccessManager m_network;
    // Declared after m_network, so the manager it is given already exists. It is started and
    // signed in once for the whole run.
    AccountServices m_account{&m_network};
    // Replaced in each loadRoot and reset in cleanup. Resetting it destroys the window that m_root
    // points to.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The single root object of the current engine, cast to a window. Null between tests.
    QQuickWindow *m_root = nullptr;

    // Searches from the window's content item. Callers treat a null result as "not on screen" and
    // use !item(...) to wait for an item to go away.
    QQuickItem *item(const QString &objectName) const
    {
        // m_root must be set, so this is only usable between loadRoot and cleanup.
        return findVisibleItem(m_root->contentItem(), objectName);
    }

    // Polls until item() finds the name. qWaitFor gives up after its default five seconds and the
    // helper then returns null, so callers wrap it in QVERIFY.
    QQuickItem *waitForItem(const QString &objectName) const
    {
        QQuickItem *found = nullptr;
        // The lambda both assigns and tests, so found holds the last lookup when the wait ends.
        QTest::qWaitFor([&] { return (found = item(objectName)) != nullptr; });
        return found;
    }

    QVariant property(const QString &objectName, const char *name) const
    {
        // Returns an invalid QVariant for a missing item. Its toBool() is false and its toString()
        // is empty, so checks for "disabled" or "empty" also pass when the item is gone.
        QQuickItem *found = item(objectName);
        return found ? found->property(name) : QVariant();
    }

    // A failed QVERIFY here only returns from click. The calling test goes on, though it is
    // already marked failed.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // QTest mouse events on a window take window coordinates, so the item's centre is mapped
        // to the scene. For example, a 200×40 item placed at (100, 300) is clicked at (200, 320).
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_root, Qt::LeftButton, {}, centre.toPoint());
    }

    // Goes to the window, which hands it to the item with active focus.
    void key(Qt::Key key) { QTest::keyClick(m_root, key); }

    void type(const QString &text)
    {
        // Each character is sent as a click with Qt::Key_unknown and the character as its text.
        // Only text reaches the focused field, which also works for characters such as "İ" that
        // have no key code.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_root, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    QString focusName() const
    {
        // Empty when nothing has the focus, or when the focused item has no objectName.
        QQuickItem *focus = m_root->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    // Tabs forward until the named item has the keyboard focus.
    bool tabTo(const QString &objectName)
    {
        // Tests focus before each press, so an item that already has focus needs no Tab. Gives up
        // after 30 presses, for example when the item is not in the tab chain. The caller then
        // gets false.
        for (int step = 0; step < 30 && focusName() != objectName; ++step) key(Qt::Key_Tab);
        return focusName() == objectName;
    }

    QObject *sheet() const
    {
        return item(u"unitPickerSheet"_s) ? item(u"unitPickerSheet"_s) : nullptr;
    }

    // Opens the focused field's picker with the keyboard, searches and takes the first row.
    void pickWithKeys(const QString &search)
    {
        // Return on the focused field opens its picker. Typing must wait until searchField holds
        // the focus, or the characters would go to the field behind the sheet.
        key(Qt::Key_Return);
        QVERIFY(waitForItem(u"searchField"_s));
        QTRY_COMPARE(focusName(), u"searchField"_s);
        type(search);
        // Return takes the first row only once the list exists. The sheet counts as closed when
        // searchField is gone.
        QTRY_VERIFY(item(u"unitList"_s));
        key(Qt::Key_Return);
        QTRY_VERIFY(!item(u"searchField"_s));
    }

    [[nodiscard]] bool openedSheet() const
    {
        // findChildren searches recursively. More than one sheet can exist while one closes and
        // another opens, so any opened sheet is enough.
        const QList<QObject *> sheets = m_root->findChildren<QObject *>(u"unitPickerSheet"_s);
        return std::any_of(sheets.cbegin(), sheets.cend(),
                           [](const QObject *sheet) { return sheet->property("opened").toBool(); });
    }

    void pickWithMouse(const QString &field, const QString &unit)
    {
        click(item(field));
        // Rows are named "unitRow:" plus the unit's text, for example "unitRow:İzmir".
        QQuickItem *row = waitForItem(u"unitRow:"_s + unit);
        QVERIFY(row);
        // The row is where a click finds it once the sheet's opening transition has ended.
        QTRY_VERIFY(openedSheet());
        click(row);
        QTRY_VERIFY(!item(u"searchField"_s));
    }

    // Drags with the mouse from one point to another in 20 steps, as a hand would; a short
    // step time makes it a fling.
    void drag(QPointF from, QPointF to, int stepMs = 25)
    {
        // Moves at 1/20 steps of the way. From (100, 500) to (100, 200), step 5 is at (100, 425).
        // Each move and the release wait stepMs first, so the default gesture takes about 525 ms,
        // and stepMs 2 takes about 42 ms.
        QTest::mousePress(m_root, Qt::LeftButton, {}, from.toPoint());
        const int steps = 20;
        for (int step = 1; step <= steps; ++step) {
            // QPointF times int, divided by int, stays floating point. Only toPoint() rounds to
            // whole pixels.
            const QPointF at = from + (to - from) * step / steps;
            QTest::mouseMove(m_root, at.toPoint(), stepMs);
        }
        QTest::mouseRelease(m_root, Qt::LeftButton, {}, to.toPoint(), stepMs);
    }

    // A missing item gives QPointF(), the window's top-left corner. A drag from there would miss
    // the sheet.
    QPointF centreOf(const QString &objectName) const
    {
        QQuickItem *found = item(objectName);
        return found ? found->mapToScene(QPointF(found->width() / 2, found->height() / 2))
                     : QPointF();
    }

    // Waits for three things together: the sheet exists, its opening transition has ended, and its
    // list is loaded. On timeout the sheet it returns may be null or still closed, so callers
    // check it.
    QObject *openProvincePicker()
    {
        click(item(u"provinceField"_s));
        QObject *sheet = nullptr;
        QTest::qWaitFor([&] {
            sheet = m_root->findChild<QObject *>(u"unitPickerSheet"_s);
            // Returning as soon as findChild succeeds would hand back a sheet that is still
            // sliding in, where drags land in the wrong place.
            return sheet && sheet->property("opened").toBool() && item(u"unitList"_s);
        });
        return sheet;
    }

    QObject *tabBar() const { return m_root->findChild<QObject *>(u"tabBar"_s); }

    // Switches the tab through the property, not by input. It then waits for the address tab to
    // go, because the two tabs are not shown together.
    void showParcelTab()
    {
        tabBar()->setProperty("currentIndex", 1);
        QVERIFY(waitForItem(u"blockParcelTab"_s));
        QTRY_VERIFY(!item(u"addressTab"_s));
    }

    // Moves the keyboard focus to a button, which scrolls it into view, and presses it.
    void press(const QString &objectName)
    {
        // Reaching the button by Tab also scrolls it into view, which a click on an off-screen
        // centre would not do.
        QVERIFY(tabTo(objectName));
        key(Qt::Key_Space);
    }

    // Read from the root window's pageStack property; depth 1 is the query screen alone.
    QObject *pageStack() const { return m_root->property("pageStack").value<QObject *>(); }

    void showDetailView(const ParcelRecord &record, const QVariant &geometry = {})
    {
        // The context properties must be set before the push is evaluated, because the expression
        // reads them by name. An empty geometry argument pushes the view with no outline.
        m_engine->rootContext()->setContextProperty(u"testRecord"_s, QVariant::fromValue(record));
        m_engine->rootContext()->setContextProperty(u"testGeometry"_s, geometry);
        // With m_root as the scope object, pageStack in the expression resolves to the window's
        // property.
        QQmlExpression push(m_engine->rootContext(), m_root,
                            u"pageStack.push('qrc:/Zemvista/Query/ParcelDetailView.qml', "
                            "{ record: testRecord, geometry: testGeometry })"_s);
        push.evaluate();
        QVERIFY(!push.hasError());
        QVERIFY(waitForItem(u"parcelDetailView"_s));
    }

public:
    // QTEST_MAIN calls initMain before it constructs the application object, so the web engine
    // setup runs first.
    static void initMain() { WebEngineTesting::initialize(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The style is set before any engine loads QML, and the singletons are published before
        // the first loadRoot reads them.
        WebEngineTesting::start();
        QQuickStyle::setStyle(u"Material"_s);
        // listen() must succeed before the client is built from m_standin's addresses.
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
        const QString folder = m_folder.path();
        m_fileOutput = std::make_unique<FileOutput>(
            &m_saveDialog, StandardFolders{[folder] { return std::optional(folder); },
                                           [folder] {
                                               return std::optional(folder);
                                           }});
        // The raw pointers stay valid because the members outlive every engine. A test that swaps
        // one must put it back before it returns.
        TkgmClientForeign::instance = m_client.get();
        FileOutputForeign::instance = m_fileOutput.get();
        AnswerCacheForeign::instance = &m_cache;
        // The query screens are behind a sign-in gate, so sign-in happens here, before init loads
        // the first root.
        QVERIFY2(m_account.start(), qPrintable(m_account.errorString()));
        QVERIFY(m_account.signIn());
    }

    void init()
    {
        // Any warning logged during the test, from QML or C++, fails it, because the pattern
        // matches every message.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        // Each test counts requests from zero.
        m_standin.clearRequests();
        m_saveDialog.holding = false;
        loadRoot();
    }

    void loadRoot()
    {
        // A new engine replaces the old one, which also destroys the previous window.
        // timedOutQueryEndsTheBusyState relies on this after it swaps the client.
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Lets the qrc:/ modules used by the root resolve.
        m_engine->addImportPath(u"qrc:/"_s);
        m_engine->load(QUrl(u"qrc:/Zemvista/App/AppRoot.qml"_s));
        // The root must be exactly one object, and it must be a QQuickWindow, or m_root stays
        // null.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_root = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_root);
        // Key events from QTest only reach an active window.
        m_root->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_root));
    }

    void cleanup()
    {
        // The engine goes before m_root is cleared, so no stale window pointer is left.
        m_engine.reset();
        m_root = nullptr;
        // The daily limit and the per-day state in m_standin are reset, and cached answers are
        // dropped, so one test's refusals and kept lists do not leak into the next.
        m_standin.setDailyLimit(std::nullopt);
        m_standin.newDay();
        m_cache.clear();
    }

    void wholeQueryWithTheKeyboard()
    {
        // The tab bar's "Ada / Parsel" button is reached with Tab and pressed with Space.
        for (int step = 0; step < 30; ++step) {
            // Finds the tab button by its text, not its name. If it is not reached within 30
            // presses, Space still goes to whatever has focus and the waits below fail.
            QQuickItem *focus = m_root->activeFocusItem();
            if (focus && focus->property("text").toString() == u"Ada / Parsel"_s)
                break;
            key(Qt::Key_Tab);
        }
        key(Qt::Key_Space);
        QVERIFY(waitForItem(u"blockParcelTab"_s));
        QTRY_VERIFY(!item(u"addressTab"_s));
        QVERIFY(tabTo(u"provinceField"_s));
        // Searching "ist" leaves İstanbul as the first row.
        pickWithKeys(u"ist"_s);
        QCOMPARE(property(u"provinceField"_s, "value").value<UnitItem>().name, u"İstanbul"_s);
        // Focus returns to the field after the sheet closes, so the next Tab moves on from it.
        QCOMPARE(focusName(), u"provinceField"_s);

        key(Qt::Key_Tab);
        QCOMPARE(focusName(), u"districtField"_s);
        pickWithKeys(u"kad"_s);
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), u"neighbourhoodField"_s);
        // Down moves through the rows; "Caferağa" sorts first.
        key(Qt::Key_Return);
        QVERIFY(waitForItem(u"unitList"_s));
        QTRY_COMPARE(focusName(), u"searchField"_s);
        key(Qt::Key_Down);
        key(Qt::Key_Up);
        key(Qt::Key_Return);
        QTRY_VERIFY(!item(u"searchField"_s));
        QCOMPARE(property(u"neighbourhoodField"_s, "value").value<UnitItem>().name, u"Caferağa"_s);

        key(Qt::Key_Tab);
        QCOMPARE(focusName(), u"adaField"_s);
        // The spaces are kept in the field. The button stays disabled while the parcel field is
        // empty.
        type(u" 7 "_s);
        QVERIFY(!property(u"queryButton"_s, "enabled").toBool());
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), u"parselField"_s);
        type(u"202"_s);
        QVERIFY(property(u"queryButton"_s, "enabled").toBool());
        // Return in the parcel field sends the query, like the button.
        key(Qt::Key_Return);

        QVERIFY(waitForItem(u"parcelDetailView"_s));
        QCOMPARE(pageStack()->property("depth").toInt(), 2);
        // The title and the request path carry the block number trimmed, while the field below
        // still holds " 7 ".
        QCOMPARE(property(u"titleText"_s, "text").toString(), u"7 / 202"_s);
        QVERIFY(m_standin.requests().last().path().endsWith("/parsel/812/7/202"));

        // Back with Escape: the tab is as it was left, the button idle.
        key(Qt::Key_Escape);
        QTRY_COMPARE(pageStack()->property("depth").toInt(), 1);
        QTRY_VERIFY(!item(u"parcelDetailView"_s));
        QCOMPARE(property(u"adaField"_s, "text").toString(), u" 7 "_s);
        QCOMPARE(property(u"neighbourhoodField"_s, "value").value<UnitItem>().name, u"Caferağa"_s);
        QCOMPARE(property(u"queryButton"_s, "text").toString(), u"Parseli Sorgula"_s);
        QVERIFY(property(u"queryButton"_s, "enabled").toBool());

        // The other tab and back: this one starts empty.
        tabBar()->setProperty("currentIndex", 0);
        // Leaving the tab discards it, so coming back builds it empty.
        QTRY_VERIFY(!item(u"blockParcelTab"_s));
        tabBar()->setProperty("currentIndex", 1);
        QVERIFY(waitForItem(u"blockParcelTab"_s));
        QVERIFY(!property(u"provinceField"_s, "hasValue").toBool());
        QCOMPARE(property(u"adaField"_s, "text").toString(), QString());
    }

    void failedQueryShowsTheErrorBox()
    {
        showParcelTab();
        pickWithMouse(u"provinceField"_s, u"İzmir"_s);
        pickWithMouse(u"districtField"_s, u"Bornova"_s);
        // With this neighbourhood the query is refused. The expected text is the 403 message, and
        // no detail page is pushed.
        pickWithMouse(u"neighbourhoodField"_s, u"Limit Deneme"_s);
        click(item(u"adaField"_s));
        type(u"1"_s);
        click(item(u"parselField"_s));
        type(u"2"_s);
        click(item(u"queryButton"_s));
        QVERIFY(waitForItem(u"errorBox"_s));
        QVERIFY(
            property(u"errorBox"_s, "text")
                .toString()
                .startsWith(
                    u"TkgmApiException: Parsel sorgusu başarısız (403): Günlük TKGM sorgu limitiniz"_s));
        // Depth 1: the error shows on the query screen itself.
        QCOMPARE(pageStack()->property("depth").toInt(), 1);
    }

    void timedOutQueryEndsTheBusyState()
    {
        // Block 9000, parcel 1 is the stand-in's silent route: the query never gets an answer.
        TransferLimits limits = TransferLimits::forRecords();
        // A one-second stall limit makes the silent route fail fast instead of waiting out the
        // usual limit.
        limits.stallTimeout = std::chrono::seconds(1);
        TkgmClient patient(m_standin.webOrigin(), m_standin.apiBase(), limits);
        TkgmClientForeign::instance = &patient;
        // Puts the shared client back however the test ends. It runs before patient is destroyed,
        // since objects are destroyed in reverse order of declaration.
        const auto restore = qScopeGuard([this] { TkgmClientForeign::instance = m_client.get(); });
        // Rebuilds the root so the new screens read the patient client.
        loadRoot();

        showParcelTab();
        pickWithMouse(u"provinceField"_s, u"İzmir"_s);
        pickWithMouse(u"districtField"_s, u"Bornova"_s);
        pickWithMouse(u"neighbourhoodField"_s, u"Erzene"_s);
        click(item(u"adaField"_s));
        type(u"9000"_s);
        click(item(u"parselField"_s));
        type(u"1"_s);
        click(item(u"queryButton"_s));
        QTRY_COMPARE(property(u"queryButton"_s, "text").toString(), u"Sorgulanıyor…"_s);
        QVERIFY(!property(u"queryButton"_s, "enabled").toBool());

        // Fifteen seconds leaves room for the one-second stall limit to fire.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"errorBox"_s), 15000);
        QCOMPARE(property(u"errorBox"_s, "text").toString(),
                 TransferError::timedOut(limits.stallTimeout).message());
        QCOMPARE(property(u"queryButton"_s, "text").toString(), u"Parseli Sorgula"_s);
        QVERIFY(property(u"queryButton"_s, "enabled").toBool());
        // Nothing typed is lost: the same query can go again at once.
        QCOMPARE(property(u"adaField"_s, "text").toString(), u"9000"_s);
        QCOMPARE(property(u"neighbourhoodField"_s, "value").value<UnitItem>().name, u"Erzene"_s);
        // The engine holds the address of patient, a local, so the engine is destroyed here,
        // before patient goes out of scope, and not later in cleanup.
        m_engine.reset();
    }

    void pickerSheetClosesWithoutAChoice()
    {
        click(item(u"provinceField"_s));
        QVERIFY(waitForItem(u"unitRow:ANKARA"_s));
        // Closing with the button leaves the field empty.
        click(item(u"closeButton"_s));
        QTRY_VERIFY(!item(u"searchField"_s));
        QVERIFY(!property(u"provinceField"_s, "hasValue").toBool());
        // Opening again without a change shows the same list without a new request.
        click(item(u"provinceField"_s));
        QVERIFY(waitForItem(u"unitRow:ANKARA"_s));
        // Escape closes the sheet as the close button did.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(u"searchField"_s));
        int provinceLists = 0;
        for (const RecordedRequest &request : m_standin.requests())
            provinceLists += request.path().endsWith("maksIdariYapi/illiste") ? 1 : 0;
        // One province list for two openings: the first answer was kept.
        QCOMPARE(provinceLists, 1);
        QCOMPARE(pageStack()->property("depth").toInt(), 1);
    }

    void failedListOffersToAskAgain()
    {
        // The province list fails with a 500 HTML page. The canned answer is removed only after
        // the failure shows, so the retry gets the normal list.
        m_standin.setResponse("/megsiswebapi.v3.1/api/maksIdariYapi/illiste",
                              {500, "<html><body>Hata</body></html>", "text/html"});
        click(item(u"provinceField"_s));
        QVERIFY(waitForItem(u"failureView"_s));
        QVERIFY(!item(u"unitList"_s));
        m_standin.clearResponses();

        // Tab from the search box reaches "Tekrar dene"; the list is asked for again.
        QTRY_COMPARE(focusName(), u"searchField"_s);
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), u"retryButton"_s);
        // Space on the retry button asks again. Focus returns to the search field once the list
        // loads.
        key(Qt::Key_Space);
        QVERIFY(waitForItem(u"unitRow:ANKARA"_s));
        QVERIFY(!item(u"failureView"_s));
        QCOMPARE(focusName(), u"searchField"_s);

        // The new list is the one kept: closing and opening again asks nothing.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(u"searchField"_s));
        click(item(u"provinceField"_s));
        QVERIFY(waitForItem(u"unitRow:ANKARA"_s));
        int provinceLists = 0;
        for (const RecordedRequest &request : m_standin.requests())
            provinceLists += request.path().endsWith("maksIdariYapi/illiste") ? 1 : 0;
        // Two requests, the failed one and the retry. Reopening added none.
        QCOMPARE(provinceLists, 2);
    }

    void sheetFollowsDrags()
    {
        QPointer<QObject> sheet = openProvincePicker();
        QVERIFY(sheet);
        // The sheet opens at 0.7 of the window's height.
        QCOMPARE(sheet->property("fraction").toReal(), 0.7);
        const qreal height = m_root->height();

        // Up past the top bound stops at 90 %.
        drag(centreOf(u"sheetDragHandle"_s), centreOf(u"sheetDragHandle"_s) - QPointF(0, 300));
        // Dragging 300 px up would pass 0.9, so the fraction is held at 0.9.
        QTRY_COMPARE(sheet->property("fraction").toReal(), 0.9);
        QVERIFY(sheet);
        // Down a little stays where it is let go.
        drag(centreOf(u"sheetDragHandle"_s), centreOf(u"sheetDragHandle"_s) + QPointF(0, 200));
        QVERIFY(sheet);
        // Releasing between the bounds keeps the drag's position. In an 800 px window, 200 px is
        // 0.25, giving 0.65, with 0.02 allowed for rounding.
        QTRY_VERIFY2(qAbs(sheet->property("fraction").toReal() - (0.9 - 200 / height)) < 0.02,
                     qPrintable(sheet->property("fraction").toString()));
        // Just below the lower bound springs back to 40 %.
        drag(centreOf(u"sheetDragHandle"_s), centreOf(u"sheetDragHandle"_s) + QPointF(0, 240));
        // From 0.65 in an 800 px window, 240 px more gives 0.35, below 0.4, so the sheet returns
        // to 0.4 and stays open.
        QTRY_COMPARE(sheet->property("fraction").toReal(), 0.4);
        QVERIFY(sheet && sheet->property("opened").toBool());
        // Well below it closes, without a choice.
        drag(centreOf(u"sheetDragHandle"_s), centreOf(u"sheetDragHandle"_s) + QPointF(0, 250));
        QTRY_VERIFY(!m_root->findChild<QObject *>(u"unitPickerSheet"_s));
        QVERIFY(!property(u"provinceField"_s, "hasValue").toBool());

        // So does a quick flick down from where it opened.
        QVERIFY(openProvincePicker());
        // A 2 ms step time makes 120 px a fast flick, which closes the sheet though the distance
        // alone would not.
        drag(centreOf(u"sheetDragHandle"_s), centreOf(u"sheetDragHandle"_s) + QPointF(0, 120), 2);
        QTRY_VERIFY(!m_root->findChild<QObject *>(u"unitPickerSheet"_s));

        // A press outside closes it too.
        QVERIFY(openProvincePicker());
        // y = 20 lies above the sheet at its opening height, so the press falls outside it.
        QTest::mouseClick(m_root, Qt::LeftButton, {}, QPoint(m_root->width() / 2, 20));
        QTRY_VERIFY(!m_root->findChild<QObject *>(u"unitPickerSheet"_s));
        QVERIFY(!property(u"provinceField"_s, "hasValue").toBool());
    }

    void listScrollsWithTheSheet()
    {
        // A province list long enough to scroll.
        QJsonArray provinces;
        // Sixty provinces, ids 10 to 69, enough rows to scroll.
        for (int number = 10; number < 70; ++number)
            provinces.append(QJsonObject{{u"id"_s, number}, {u"text"_s, u"İl %1"_s.arg(number)}});
        m_standin.setResponse("/megsiswebapi.v3.1/api/maksIdariYapi/illiste",
                              {200, QJsonDocument(provinces).toJson()});
        QPointer<QObject> sheet = openProvincePicker();
        m_standin.clearResponses();
        QVERIFY(sheet);
        auto *list = qobject_cast<QQuickItem *>(item(u"unitList"_s));
        QCOMPARE(list->property("contentY").toReal(), 0.0);

        // A drag up on the list first raises the sheet to its top, then scrolls the list.
        const QPointF onList = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        // The sheet rises first and the rest of the drag scrolls the list. For example, if raising
        // 0.2 of an 800 px window takes 160 px, about 240 px are left, inside the accepted 150 to
        // 260.
        drag(onList, onList - QPointF(0, 400));
        QTRY_COMPARE(sheet->property("fraction").toReal(), 0.9);
        const qreal scrolled = list->property("contentY").toReal();
        QVERIFY2(scrolled > 150 && scrolled < 260, qPrintable(QString::number(scrolled)));

        // A drag down first scrolls the list back to its start, then lowers the sheet.
        const QPointF again = list->mapToScene(QPointF(list->width() / 2, list->height() / 4));
        // Dragging the scrolled amount plus 100 px first brings contentY back to 0. What is left
        // lowers the sheet by at least 50 px below 0.9.
        drag(again, again + QPointF(0, scrolled + 100));
        QTRY_COMPARE(list->property("contentY").toReal(), 0.0);
        QTRY_VERIFY(sheet->property("fraction").toReal() < 0.9 - 50 / qreal(m_root->height()));

        // The mouse wheel scrolls the list.
        const QPointF wheelAt = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        // An angle delta of -120 is one notch toward the user, which scrolls the content down, so
        // contentY must grow.
        QWheelEvent wheel(wheelAt, m_root->mapToGlobal(wheelAt), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_root, &wheel);
        QTRY_VERIFY(list->property("contentY").toReal() > 0);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_root->findChild<QObject *>(u"unitPickerSheet"_s));
    }

    void longNamesAreCutAfterTwoLines()
    {
        // trimmed() drops the last repeat's trailing space, so the name matches the row text
        // exactly.
        const QString longName = u"ŞEHİT ÖĞRETMEN "_s.repeated(30).trimmed();
        m_standin.setResponse(
            "/megsiswebapi.v3.1/api/maksIdariYapi/illiste",
            {200,
             QJsonDocument(QJsonArray{QJsonObject{{u"id"_s, 1}, {u"text"_s, longName}}}).toJson()});
        pickWithMouse(u"provinceField"_s, longName);
        m_standin.clearResponses();
        QQuickItem *valueText = findVisibleItem(item(u"provinceField"_s), u"valueText"_s);
        QVERIFY(valueText);
        QCOMPARE(valueText->property("text").toString(), longName);
        // Two lines of the height of a one-line value, and cut.
        const qreal oneLine = findVisibleItem(item(u"districtField"_s), u"valueText"_s)->height();
        QTRY_COMPARE(valueText->height(), 2 * oneLine);
        QVERIFY(valueText->property("truncated").toBool());
    }

    void addressWalkShowsTheCoordinates()
    {
        QVERIFY(item(u"hintPanel"_s));
        // The district waits on a province, and the hint panel shows until the whole address is
        // chosen.
        QVERIFY(!property(u"districtField"_s, "enabled").toBool());
        pickWithMouse(u"provinceField"_s, u"ANKARA"_s);
        pickWithMouse(u"districtField"_s, u"ÇANKAYA"_s);
        pickWithMouse(u"neighbourhoodField"_s, u"KIZILAY"_s);
        pickWithMouse(u"streetField"_s, u"ATATÜRK BULVARI"_s);
        pickWithMouse(u"doorNumberField"_s, u"12A"_s);
        QVERIFY(!item(u"hintPanel"_s));
        // The coordinates are shown with six decimals, latitude first.
        QCOMPARE(property(u"coordinateText"_s, "text").toString(), u"39.920800, 32.854100"_s);

        // The button switches to the parcel tab. Returning to the address tab finds it rebuilt
        // empty.
        press(u"goToParcelTabButton"_s);
        QTRY_COMPARE(tabBar()->property("currentIndex").toInt(), 1);
        QTRY_VERIFY(!item(u"addressTab"_s));
        tabBar()->setProperty("currentIndex", 0);
        QVERIFY(waitForItem(u"addressTab"_s));
        QVERIFY(item(u"hintPanel"_s));
        QVERIFY(!property(u"provinceField"_s, "hasValue").toBool());
    }

    void detailViewSnackBars_data()
    {
        QTest::addColumn<ParcelRecord>("record");
        QTest::addColumn<QString>("expected");

        // Only the neighbourhood is set, so there is no block or parcel to download with.
        ParcelRecord noNumbers;
        noNumbers.mahalleId = 812;
        QTest::addRow("missing identifiers")
            << noNumbers << u"Bu parsel için indirilebilir kimlik bilgisi yok."_s;
        ParcelRecord unknown = noNumbers;
        unknown.adaNo = u"9"_s;
        unknown.parselNo = u"1"_s;
        // The same neighbourhood with block 9 and parcel 1, which the download refuses with 404.
        // Only the start of the message is fixed.
        QTest::addRow("refused download")
            << unknown << u"İndirme hatası: HttpException: Sunucu hata kodu döndürdü: 404 — "_s;
    }

    void detailViewSnackBars()
    {
        QFETCH(ParcelRecord, record);
        QFETCH(QString, expected);

        showDetailView(record);
        // The row with adaNo set expects "9 / 1", and the other expects "- / -".
        QCOMPARE(property(u"titleText"_s, "text").toString(),
                 record.adaNo ? u"9 / 1"_s : u"- / -"_s);
        press(u"format_dxf"_s);
        QObject *bar = m_root->findChild<QObject *>(u"snackBar"_s);
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("opened").toBool());
        QVERIFY(bar->property("text").toString().startsWith(expected));
        // After the failure the button leaves its busy state and gets its focus back with a
        // visible focus mark.
        QTRY_COMPARE(property(u"format_dxf"_s, "busy").toBool(), false);
        // The keyboard focus is where it was before the button went busy.
        QTRY_COMPARE(focusName(), u"format_dxf"_s);
        QVERIFY(property(u"format_dxf"_s, "visualFocus").toBool());
    }

    // The outline is drawn inside its card, and the card inside the window, at the widths the
    // program is used at.
    void geometryCardFitsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("neighbourhood");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        // Two widths times two records gives four rows: one outline with a hole, and one in two
        // parts.
        for (int width : {1280, 420}) {
            QTest::addRow("%d, polygon with a hole", width)
                << width << qint64(131001) << u"215"_s << u"4"_s;
            QTest::addRow("%d, two parts", width) << width << qint64(161001) << u"1102"_s << u"3"_s;
        }
    }
    void geometryCardFitsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(qint64, neighbourhood);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        // The width is set before the view is pushed, so the card is laid out at that width.
        m_root->setWidth(width);
        const ParcelFeature feature =
            blockingWait(m_client->queryParcelFeature(neighbourhood, ada, parsel));
        showDetailView(feature.record, QVariant::fromValue(*feature.geometry));

        QQuickItem *card = waitForItem(u"geometryCard"_s);
        QVERIFY(card);
        // Once the page has slid in.
        QTRY_VERIFY(!pageStack()->property("busy").toBool());
        QTRY_VERIFY(card->width() > 0);
        const QRectF inWindow = card->mapRectToScene(card->boundingRect());
        QVERIFY2(inWindow.left() >= 0 && inWindow.right() <= width,
                 qPrintable(QString::number(inWindow.left()) + u".."_s +
                            QString::number(inWindow.right())));
        QQuickItem *canvas = item(u"outlineCanvas"_s);
        QVERIFY(canvas);
        // The canvas is exactly 32 px narrower than its card and at least 260 px tall.
        QCOMPARE(canvas->width(), card->width() - 32);
        QVERIFY(canvas->height() >= 260);

        const QVariantMap fit = canvas->property("fit").toMap();
        QPolygonF all;
        // All rings, holes and separate parts included, are gathered so one bounding box covers
        // the whole drawing.
        for (const QVariant &ring : fit.value(u"outline"_s).toList())
            all += ring.value<QPolygonF>();
        QVERIFY(!all.isEmpty());
        const QRectF drawn = all.boundingRect();
        QVERIFY(QRectF(0, 0, canvas->width(), canvas->height()).contains(drawn));
        // It fills the canvas one way or the other, less the room kept round it.
        using Card = ParcelGeometryController;
        // The drawing reaches within 1 px of the inner area in width or in height. For example,
        // with a 300 px canvas and 40 px of insets across, its width must pass 259.
        QVERIFY(drawn.width() > canvas->width() - Card::insetLeft - Card::insetRight - 1 ||
                drawn.height() > canvas->height() - Card::insetTop - Card::insetBottom - 1);
        const QList<QQuickItem *> numbers = findVisibleItems(canvas, u"cornerNumber"_s);
        // One number per corner, each placed fully inside the canvas.
        QCOMPARE(numbers.size(), qsizetype(feature.geometry->cornerCount()));
        for (QQuickItem *number : numbers) {
            const QRectF at = number->mapRectToItem(canvas, number->boundingRect());
            QVERIFY(QRectF(0, 0, canvas->width(), canvas->height()).contains(at));
        }
        // This button is shown only when there is an outline. The corner list has one row per
        // corner.
        QVERIFY(item(u"format_dxf-tm"_s));
        QCOMPARE(findVisibleItems(m_root->contentItem(), u"cornerRow"_s).size(),
                 qsizetype(feature.geometry->cornerCount()));
    }

    void detailViewWithoutOutline()
    {
        const ParcelFeature feature =
            blockingWait(m_client->queryParcelFeature(813, u"45"_s, u"1"_s));
        // This record comes back without geometry, so no canvas and no format_dxf-tm button are
        // built, but the five format buttons still are.
        QVERIFY(!feature.geometry);
        showDetailView(feature.record);
        QTRY_COMPARE(property(u"noGeometryText"_s, "text").toString(), u"Geometri yok"_s);
        QVERIFY(!item(u"outlineCanvas"_s));
        QVERIFY(!item(u"format_dxf-tm"_s));
        for (const char *format :
             {"format_dxf", "format_pdf", "format_kml", "format_geojson", "format_shape"})
            QVERIFY(item(QString::fromLatin1(format)));
    }

    void downloadingMarker()
    {
        ParcelRecord record;
        record.mahalleId = 812;
        record.adaNo = u"7"_s;
        record.parselNo = u"202"_s;
        showDetailView(record);
        // The save dialog now waits, so each download stays pending until it is released.
        m_saveDialog.holding = true;

        press(u"format_dxf"_s);
        QTRY_VERIFY(property(u"format_dxf"_s, "busy").toBool());
        // The busy button is disabled while the others stay usable.
        QVERIFY(!property(u"format_dxf"_s, "enabled").toBool());
        QVERIFY(property(u"format_pdf"_s, "enabled").toBool());

        // A second format while the first runs: the marker moves to it.
        press(u"format_pdf"_s);
        QTRY_VERIFY(property(u"format_pdf"_s, "busy").toBool());
        QVERIFY(!property(u"format_dxf"_s, "busy").toBool());
        QVERIFY(property(u"format_dxf"_s, "enabled").toBool());

        // Both downloads have asked for a file by now.
        QTRY_COMPARE(m_saveDialog.asked.size(), 2);
        // Releasing the DXF by its file name lets it finish, which opens the result sheet.
        m_saveDialog.release(u"tkgm-parsel-812-7-202.dxf"_s);
        // The repair result sheet opens; the download ends when it is closed.
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = m_root->findChild<QObject *>(u"repairResultSheet"_s)) != nullptr);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(
            findVisibleItem(sheet->property("contentItem").value<QQuickItem *>(), u"fileName"_s)
                ->property("text")
                .toString(),
            u"tkgm-parsel-812-7-202.dxf"_s);
        QVERIFY(property(u"format_pdf"_s, "busy").toBool());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_root->findChild<QObject *>(u"repairResultSheet"_s));
        // The first download to finish clears the marker, though the PDF is still saving.
        QTRY_VERIFY(!property(u"format_pdf"_s, "busy").toBool());

        m_saveDialog.release(u"tkgm-parsel-812-7-202.pdf"_s);
        QTRY_VERIFY((sheet = m_root->findChild<QObject *>(u"repairResultSheet"_s)) != nullptr);
        QTRY_VERIFY(sheet->property("opened").toBool());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_root->findChild<QObject *>(u"repairResultSheet"_s));
        for (const char *format :
             {"format_dxf", "format_pdf", "format_kml", "format_geojson", "format_shape"}) {
            QTRY_VERIFY(!property(QString::fromLatin1(format), "busy").toBool());
            QVERIFY(property(QString::fromLatin1(format), "enabled").toBool());
        }
        QCOMPARE(pageStack()->property("depth").toInt(), 2);
        click(item(u"backButton"_s));
        QTRY_COMPARE(pageStack()->property("depth").toInt(), 1);
        // On the first page, back leaves the depth at 1.
        click(item(u"backButton"_s));
        QTRY_COMPARE(pageStack()->property("depth").toInt(), 1);
        // The dialog is a member kept across tests, so its record of requests is emptied here.
        m_saveDialog.asked.clear();
    }

    void keptListIsShownMarkedAtTheLimit()
    {
        showParcelTab();
        pickWithMouse(u"provinceField"_s, u"İzmir"_s);
        pickWithMouse(u"districtField"_s, u"Bornova"_s);
        // While the registry answers, no mark.
        click(item(u"districtField"_s));
        QVERIFY(waitForItem(u"unitRow:Bornova"_s));
        // With live answers, no cache mark line is shown.
        QVERIFY(!item(u"cacheMarkLine"_s));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(u"searchField"_s));

        // A limit of 0 makes m_standin refuse every further query today.
        m_standin.setDailyLimit(0);
        // Choosing the province again asks for the districts afresh: refused, the kept list
        // is shown with its mark.
        pickWithMouse(u"provinceField"_s, u"İzmir"_s);
        click(item(u"districtField"_s));
        QVERIFY(waitForItem(u"unitRow:Karşıyaka"_s));
        QVERIFY(property(u"cacheMarkLine"_s, "text").toString().startsWith(u"Önbellekten · "_s));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(u"searchField"_s));

        // Nothing kept for this one: the refusal as the picker always showed it.
        pickWithMouse(u"districtField"_s, u"Bornova"_s);
        // With the cache emptied, the refused list has nothing to fall back on, and the failure
        // view shows with no mark.
        m_cache.clear();
        pickWithMouse(u"provinceField"_s, u"İzmir"_s);
        click(item(u"districtField"_s));
        QVERIFY(waitForItem(u"failureView"_s));
        QVERIFY(!item(u"cacheMarkLine"_s));
    }

    void keptRecordOpensMarkedAtTheLimit()
    {
        showParcelTab();
        pickWithMouse(u"provinceField"_s, u"İstanbul"_s);
        pickWithMouse(u"districtField"_s, u"Kadıköy"_s);
        pickWithMouse(u"neighbourhoodField"_s, u"Caferağa"_s);
        click(item(u"adaField"_s));
        type(u"7"_s);
        click(item(u"parselField"_s));
        type(u"202"_s);
        click(item(u"queryButton"_s));
        QVERIFY(waitForItem(u"parcelDetailView"_s));
        QVERIFY(!item(u"cacheMarkLine"_s));
        // The back click waits for the push to finish, and the next query waits for the pop.
        QTRY_VERIFY(!pageStack()->property("busy").toBool());
        click(item(u"backButton"_s));
        QTRY_COMPARE(pageStack()->property("depth").toInt(), 1);
        QTRY_VERIFY(!pageStack()->property("busy").toBool());

        m_standin.setDailyLimit(0);
        m_standin.clearRequests();
        click(item(u"queryButton"_s));
        QVERIFY(waitForItem(u"parcelDetailView"_s));
        // The registry was asked, and refused.
        QCOMPARE(m_standin.requests().size(), 1);
        QVERIFY(property(u"cacheMarkLine"_s, "text").toString().startsWith(u"Önbellekten · "_s));
        QCOMPARE(property(u"titleText"_s, "text").toString(), u"7 / 202"_s);
    }

    void appMenuOpensTheBatchPageAndClearsTheCache()
    {
        // A 50,000-byte entry gives the cache a size for the menu item to report.
        m_cache.store(AnswerKind::List, u"http://registry/list"_s, QByteArray(50000, 'x'));
        click(item(u"overflowMenuButton"_s));
        QTRY_VERIFY(item(u"clearCacheMenuItem"_s));
        // The menu item's detail is the cache's own size text.
        QCOMPARE(property(u"clearCacheMenuItem"_s, "detail").toString(), m_cache.sizeText());
        click(item(u"clearCacheMenuItem"_s));
        QObject *bar = m_root->findChild<QObject *>(u"nativeSnackBar"_s);
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("opened").toBool());
        QCOMPARE(bar->property("text").toString(), u"Önbellek temizlendi."_s);
        // The entry is gone from the cache itself, not only from the screen.
        QVERIFY(!m_cache.find(AnswerKind::List, u"http://registry/list"_s));

        click(item(u"overflowMenuButton"_s));
        QTRY_VERIFY(item(u"batchMenuItem"_s));
        click(item(u"batchMenuItem"_s));
        QVERIFY(waitForItem(u"batchPage"_s));
        // The batch page is pushed onto the page stack, and back returns to the root page.
        QCOMPARE(pageStack()->property("depth").toInt(), 2);
        QTRY_VERIFY(!pageStack()->property("busy").toBool());
        click(item(u"backButton"_s));
        QTRY_COMPARE(pageStack()->property("depth").toInt(), 1);
    }
};

// Runs initMain before the application object exists, then every private slot as a test, with init
// and cleanup around each.
QTEST_MAIN(TestQueryScreens)
#include "tst_queryscreens.moc"
