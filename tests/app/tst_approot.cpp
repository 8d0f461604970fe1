/*
 * Loads the program's root QML window with the same singletons the running program uses, then
 * drives it with simulated mouse and keyboard input. initTestCase() hands the test's client,
 * cache, file output and browser profile to the QML singletons and signs an account in. init()
 * then builds a fresh engine and root for every case, and cleanup() deletes them. The cases cover
 * the first screen, switching modes, the theme and its storage in settings, the app bar group
 * shared by both modes with its menus, and the about dialog with its licence pages.
 */
#include "quickitems.h"
#include "services/qmlsingletons.h"

#include <accountservices.h>
#include <foldersavedialog.h>
#include <resultpresenter.h>
#include <themepreference.h>
#include <webenginetesting.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

// Loads the program's root as main() does and drives the shell through its controls.
class TestAppRoot : public QObject
{
    Q_OBJECT

    // No request is made in these tests; the client only has to exist for the tabs.
    TkgmClient m_client{QStringLiteral("http://127.0.0.1:9"),
                        QStringLiteral("http://127.0.0.1:9/megsiswebapi.v3.1/api/")};
    // Members are built in the order they are declared. m_fileOutput takes this dialog's address,
    // so the dialog must come first, just as m_network precedes m_account and m_webStorage
    // precedes m_browserProfile.
    FolderSaveDialog m_saveDialog{QDir::tempPath()};
    FileOutput m_fileOutput{&m_saveDialog};
    AnswerCache m_cache{QString()};
    // The home shell is behind the sign-in gate: a user is signed in on a real backend.
    QNetworkAccessManager m_network;
    AccountServices m_account{&m_network};
    QTemporaryDir m_webStorage;
    // Web storage goes into the temporary folder, which is removed when the test object is
    // destroyed.
    BrowserProfile m_browserProfile{QStringLiteral("http://localhost:9"),
                                    QStringLiteral("http://127.0.0.1:9/megsiswebapi.v3.1/api/"),
                                    m_webStorage.path()};
    // Held by pointer so that cleanup() can delete the engine and load() can build a new one
    // within the same case.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by m_engine and cleared with it, so no case sees the root of an earlier engine.
    QQuickWindow *m_root = nullptr;

    template <typename T = QQuickItem>
    T *find(const char *name) const
    {
        // The default type suits visual items. Popups, menus and dialogs are not QQuickItems, so
        // they are looked up with T = QObject.
        return m_root->findChild<T *>(QLatin1String(name));
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY(item->isVisible());
        // The centre is mapped to scene coordinates, which are the window's own, so the click
        // lands on the item wherever the layout has put it.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_root, Qt::LeftButton, {}, centre.toPoint());
    }

    // As main() does it; `beforeLoading` runs on the new engine first.
    void load(const std::function<void(QQmlEngine &)> &beforeLoading = {})
    {
        // Any warning while loading or using the root is a broken screen.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // Runs before load(), so that anything it installs, such as the remembered theme, is in
        // effect when the QML is created.
        if (beforeLoading)
            beforeLoading(*m_engine);
        m_engine->load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml")));
        // The root file must produce exactly one top-level object, and it must be a window.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_root = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_root);
        QVERIFY(QTest::qWaitForWindowExposed(m_root));
    }

public:
    // QTEST_MAIN calls this before the application object exists, which is when the web engine's
    // setup has to happen.
    static void initMain() { WebEngineTesting::initialize(); }

private Q_SLOTS:
    void initTestCase()
    {
        WebEngineTesting::start();
        // The singleton instances are set here, before init() creates the first engine, so every
        // engine's QML finds them.
        BrowserProfileForeign::instance = &m_browserProfile;
        QQuickStyle::setStyle(QStringLiteral("Material"));
        TkgmClientForeign::instance = &m_client;
        AnswerCacheForeign::instance = &m_cache;
        FileOutputForeign::instance = &m_fileOutput;
        // The error text explains a backend that failed to start. Signing in is then needed to get
        // past the sign-in gate.
        QVERIFY2(m_account.start(), qPrintable(m_account.errorString()));
        QVERIFY(m_account.signIn());
    }

    void init() { load(); }

    void cleanup()
    {
        // Deleting the engine deletes the root window and everything in it.
        m_engine.reset();
        m_root = nullptr;
    }

    void startsInNativeModeOnTheAddressTab()
    {
        QCOMPARE(m_root->title(), QStringLiteral("Zemvista"));
        QCOMPARE(m_root->property("browserMode").toBool(), false);
        QVERIFY(find("nativeQueryScreen"));
        QVERIFY(!find("browserScreen"));
        QCOMPARE(find("nativeQueryScreen")->property("currentIndex").toInt(), 0);
        QVERIFY(find("addressTab"));
    }

    // A download whose screen has gone shows its outcome on whichever screen is current.
    void outcomeOfAGoneScreenShowsHere()
    {
        // The presenter is looked up by its registered type in this engine, so its signals reach
        // this root.
        auto *presenter = m_engine->singletonInstance<ResultPresenter *>(
            qmlTypeId("Zemvista.Files", 1, 0, "ResultPresenter"));
        QVERIFY(presenter);
        SavedDownload saved;
        saved.savedPath = QDir::temp().filePath(QStringLiteral("parsel.kml"));
        saved.fileName = QStringLiteral("parsel.kml");
        saved.bytes = "<kml/>";
        presenter->showSaved(saved);
        QObject *sheet = nullptr;
        // The sheet is a popup, so it is looked up as a QObject. The loop retries until it exists
        // and has opened.
        QTRY_VERIFY((sheet = find<QObject>("repairResultSheet")) &&
                    sheet->property("opened").toBool());
        QCOMPARE(sheet->property("download").value<SavedDownload>().fileName, saved.fileName);

        presenter->showMessage(QStringLiteral("İndirme hatası: deneme"));
        auto *snackBar = find<QObject>("outcomeSnackBar");
        QTRY_VERIFY(snackBar->property("visible").toBool());
        QCOMPARE(snackBar->property("text").toString(), QStringLiteral("İndirme hatası: deneme"));
    }

    void darkModeRecoloursTheScreen()
    {
        auto *title = find<QObject>("appBarTitle");
        QVERIFY(title);
        // Theme is a singleton per engine, so the mode is set from a small component created on
        // the same engine. Its onCompleted runs during create(), and `done` keeps the object
        // alive.
        QQmlComponent setter(m_engine.get());
        setter.setData(
            "import QtQml\nimport Zemvista.Theme\nQtObject { Component.onCompleted: Theme.mode = "
            "'dark' }",
            QUrl());
        std::unique_ptr<QObject> done(setter.create());
        QCOMPARE(title->property("color").value<QColor>(), QColor(QStringLiteral("#DEE4E0")));
        QCOMPARE(m_root->color(), QColor(QStringLiteral("#0F1417")));
    }

    void themeChoiceIsRememberedBetweenRuns()
    {
        QTemporaryDir folder;
        // A temporary INI file, so that the test reads and writes only its own settings.
        QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("appearance/theme"), QStringLiteral("dark"));
        const auto remember = [&settings](QQmlEngine &engine) {
            rememberThemeChoice(engine, settings);
        };
        // init() has already loaded a root without the stored choice, so it is deleted and loaded
        // again with `remember`.
        cleanup();
        load(remember);
        QCOMPARE(m_root->color(), QColor(QStringLiteral("#0F1417")));

        click(find("themeMenuButton"));
        QObject *menu = find<QObject>("themeMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(find("themeChoice:dark")->property("checked").toBool());
        click(find("themeChoice:light"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(m_root->color(), QColor(QStringLiteral("#F6F7F9")));
        QVERIFY(find("themeChoice:light")->property("checked").toBool());
        QVERIFY(!find("themeChoice:dark")->property("checked").toBool());
        // Choosing light in the menu recolours the window and writes the choice back to the same
        // settings.
        QCOMPARE(settings.value(QStringLiteral("appearance/theme")).toString(), u"light");

        // A stored value the program does not know leaves the system's theme.
        settings.setValue(QStringLiteral("appearance/theme"), QStringLiteral("purple"));
        cleanup();
        load(remember);
        QCOMPARE(find("themeChoice:system")->property("checked").toBool(), true);
    }

    void switchingModesDiscardsTheScreenLeft()
    {
        // Leave native mode on the second tab: coming back must start afresh on "Adres".
        find("tabBar")->setProperty("currentIndex", 1);
        QTRY_VERIFY(find("blockParcelTab"));
        QTRY_VERIFY(!find("addressTab"));

        // Each switch replaces one screen with the other. Neither survives while the other is
        // shown.
        click(find("switchToBrowserButton"));
        QCOMPARE(m_root->property("browserMode").toBool(), true);
        QTRY_VERIFY(find("browserScreen"));
        QVERIFY(!find("nativeQueryScreen"));

        click(find("switchToNativeButton"));
        QCOMPARE(m_root->property("browserMode").toBool(), false);
        QTRY_VERIFY(find("nativeQueryScreen"));
        QVERIFY(!find("browserScreen"));
        QCOMPARE(find("nativeQueryScreen")->property("currentIndex").toInt(), 0);
        QVERIFY(find("addressTab"));
        QVERIFY(!find("blockParcelTab"));
    }

    // Both modes end their app bars with the same group: the theme, the account tile and the
    // menu with "Hakkında" (native mode's "Toplu İndirme" and "Önbelleği temizle", browser
    // mode's "Ana sayfa" above it). The way to the other mode
    // shows its label where the bar has room.
    void bothModesShareOneAppBarGroup_data()
    {
        QTest::addColumn<bool>("browser");
        QTest::addColumn<QStringList>("entries");
        // The expected named entries, in the order the menu lists them.
        QTest::addRow("native") << false
                                << QStringList{u"batchMenuItem"_qs, u"clearCacheMenuItem"_qs,
                                               u"aboutMenuItem"_qs};
        QTest::addRow("browser") << true << QStringList{u"homeMenuItem"_qs, u"aboutMenuItem"_qs};
    }

    void bothModesShareOneAppBarGroup()
    {
        QFETCH(bool, browser);
        QFETCH(QStringList, entries);
        if (browser) {
            click(find("switchToBrowserButton"));
            QTRY_VERIFY(find("browserScreen"));
        }
        const char *screen = browser ? "browserScreen" : "nativeQueryScreen";
        // The group is searched under the current mode's screen, so the controls belong to that
        // mode.
        QQuickItem *group = find(screen)->findChild<QQuickItem *>(u"appBarActions"_qs);
        QVERIFY(group);
        for (const char *name : {"themeMenuButton", "accountMenuButton", "overflowMenuButton"}) {
            QQuickItem *control = group->findChild<QQuickItem *>(QLatin1String(name));
            QVERIFY2(control && control->isVisible(), name);
        }
        QCOMPARE(group->findChild<QQuickItem *>(u"accountMenuButton"_qs)->property("toolTipText"),
                 QVariant(u"Yönetici"_qs));

        QQuickItem *overflow = group->findChild<QQuickItem *>(u"overflowMenuButton"_qs);
        // The menu is opened from the keyboard, so that its button can be checked afterwards to
        // get focus back with visualFocus set.
        overflow->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_root, Qt::Key_Space);
        QObject *menu = group->property("overflowMenu").value<QObject *>();
        QTRY_VERIFY(menu->property("opened").toBool());
        QStringList shown;
        // Entries are read through the menu's itemAt(). Unnamed entries are left out, so only the
        // named ones are compared, in menu order.
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                      Q_ARG(int, i));
            if (entry && !entry->objectName().isEmpty())
                shown << entry->objectName();
        }
        QCOMPARE(shown, entries);
        QQuickItem *about = find("aboutMenuItem");
        QCOMPARE(about->property("text").toString(), u"Hakkında"_qs);

        // "Hakkında" opens the about dialog on its first button, marked; closing it brings
        // the keyboard back to the menu's button, marked too.
        click(about);
        QObject *dialog = find<QObject>("aboutDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The dialog puts focus on its first button, and since it was opened from the keyboard,
        // the focus is also marked.
        QTRY_COMPARE(m_root->activeFocusItem(), find("viewLicensesButton"));
        QVERIFY(find("viewLicensesButton")->property("visualFocus").toBool());
        QTest::keyClick(m_root, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(m_root->activeFocusItem(), overflow);
        QVERIFY(overflow->property("visualFocus").toBool());

        QQuickItem *modeButton = find(browser ? "switchToNativeButton" : "switchToBrowserButton");
        QVERIFY(modeButton->property("showLabel").toBool());
        // At 420 pixels wide the mode button drops its label, and the overflow button must still
        // fit inside the window's right edge.
        m_root->resize(420, 800);
        QTRY_VERIFY(!modeButton->property("showLabel").toBool());
        QVERIFY(overflow->isVisible());
        QTRY_VERIFY(overflow->mapToScene(QPointF(overflow->width(), 0)).x() <= 420);
        m_root->resize(1280, 800);
    }

    // Inside the app bar's menus the keyboard's place carries the ring every control has.
    void menusMarkTheKeyboardsPlace_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addRow("theme") << u"themeMenuButton"_qs << u"themeMenu"_qs;
        QTest::addRow("account") << u"accountMenuButton"_qs << u"accountMenu"_qs;
        QTest::addRow("overflow") << u"overflowMenuButton"_qs << u"overflowMenu"_qs;
    }

    void menusMarkTheKeyboardsPlace()
    {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QQuickItem *opener = m_root->findChild<QQuickItem *>(button);
        QVERIFY(opener);
        opener->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_root, Qt::Key_Space);
        // The menu is looked up as a child of its opener, so each row checks the menu belonging to
        // that button.
        QObject *popup = opener->findChild<QObject *>(menu);
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        // Down moves focus from the opener onto a menu entry, which must carry visualFocus and a
        // visible, non-transparent ring.
        QTest::keyClick(m_root, Qt::Key_Down);
        QQuickItem *entry = m_root->activeFocusItem();
        QVERIFY(entry && entry != opener);
        QVERIFY(entry->property("visualFocus").toBool());
        QQuickItem *ring = findVisibleItem(entry, u"focusRing"_qs);
        QVERIFY2(ring && ring->opacity() > 0, qPrintable(entry->objectName()));
        QTest::keyClick(m_root, Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void aboutDialogShowsTheProgramAndItsLicences()
    {
        QQmlComponent icon(m_engine.get());
        icon.setData("import Zemvista.Theme\nLogoMark { size: 64 }", QUrl());
        QVariant returned;
        // openAboutDialog() takes the icon component as a QVariant and returns the dialog it
        // opened.
        QVERIFY(QMetaObject::invokeMethod(m_root, "openAboutDialog",
                                          Q_RETURN_ARG(QVariant, returned),
                                          Q_ARG(QVariant, QVariant::fromValue(&icon))));
        auto *dialog = returned.value<QObject *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(find<QObject>("aboutVersion")->property("text").toString(),
                 QStringLiteral("1.0.0"));
        QCOMPARE(find<QObject>("aboutDescription")->property("text").toString(),
                 QStringLiteral(
                     "TKGM Zemvista sisteminden indirilen DXF dosyalarını görüntülenebilir "
                     "hale getirir.\n\nNaN değerlerini düzeltir, coğrafi koordinatları "
                     "metrik sisteme projekte eder ve görünüm sınırlarını yeniden hesaplar."));

        QCOMPARE(find("viewLicensesButton")->property("text").toString(), u"Lisansları göster");
        QCOMPARE(find("closeAboutButton")->property("text").toString(), u"Kapat");

        click(find("viewLicensesButton"));
        QObject *licenses = find<QObject>("licensePage");
        QTRY_VERIFY(licenses->property("opened").toBool());
        QCOMPARE(find("licensePageTitle")->property("text").toString(), u"Lisanslar");
        // The model is a list of maps. Each entry needs non-empty "text", and a failure names the
        // entry's "component".
        const QVariantList entries = find<QObject>("licenseList")->property("model").toList();
        QVERIFY(entries.size() >= 4);
        for (const QVariant &entry : entries)
            QVERIFY2(!entry.toMap().value(QStringLiteral("text")).toString().isEmpty(),
                     qPrintable(entry.toMap().value(QStringLiteral("component")).toString()));

        // Qt's entry opens its full licence: the LGPL and the GPL it builds on.
        QTRY_VERIFY(find("licenseList")->hasActiveFocus());
        // Return opens the entry that has focus, the first one, and the page shows its full text
        // with the title changed to it.
        QTest::keyClick(m_root, Qt::Key_Return);
        QTRY_VERIFY(find("licenseText")->isVisible());
        QVERIFY(find("licensePageTitle")->property("text").toString().startsWith(u"Qt 6"));
        const QString text = find("licenseText")->property("text").toString();
        QVERIFY(text.contains(u"GNU LESSER GENERAL PUBLIC LICENSE"));
        QVERIFY(text.contains(u"TERMS AND CONDITIONS"));
        // Escape goes back one level at a time.
        QTest::keyClick(m_root, Qt::Key_Escape);
        QTRY_VERIFY(find("licenseList")->isVisible());
        QCOMPARE(find("licensePageTitle")->property("text").toString(), u"Lisanslar");
        QVERIFY(licenses->property("visible").toBool());
        QTest::keyClick(m_root, Qt::Key_Escape);
        QTRY_VERIFY(!licenses->property("visible").toBool());

        // Closing the about dialog is checked last, after its licence page has been dismissed.
        click(find("closeAboutButton"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

// Runs initMain() before building the application, then runs every private slot as a test.
QTEST_MAIN(TestAppRoot)
#include "tst_approot.moc"
