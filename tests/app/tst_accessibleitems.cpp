// The states assistive technology reads from the program's items beyond Qt 6.4's own
// interface: disabled, busy, and the active descendant of a list. (That changes reach the
// accessibility bus as events is checked by the a11y_screens test, which has the bus.)
#include <accessibleitems.h>
#include <quickitems.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

// Each case gets a new window from init(), and cleanup() deletes it. So a change made in one case,
// such as disabling the column or clearing busy, never reaches the next case.
class TestAccessibleItems : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    // Owns the window that init() creates. Resetting it deletes the whole QML tree, and item()
    // searches below it, so it must be set before any lookup.
    std::unique_ptr<QObject> m_root;

    // Searches every level below the root by objectName and yields null for a name that is not
    // there.
    QQuickItem *item(const char *name) const
    {
        return m_root->findChild<QQuickItem *>(QLatin1String(name));
    }

    // An item without an interface gives a default State with every flag cleared. For such an
    // item, a check that a flag is cleared passes as well.
    static QAccessible::State state(QQuickItem *item)
    {
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(item);
        return interface ? interface->state() : QAccessible::State();
    }

    // Uses the item's own QML context, so that a dotted attached-property path such as
    // "AccessibleState.busy" resolves against the imports of the QML that created the item.
    static void set(QQuickItem *item, const QString &property, bool value)
    {
        QQmlProperty(item, property, qmlContext(item)).write(value);
    }

private Q_SLOTS:
    // The style and installAccessibleItems() are set up once, before init() builds the first
    // window. The qrc:/ import path is where the theme module that the test QML imports is looked
    // up.
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        installAccessibleItems();
        m_engine.addImportPath(QStringLiteral("qrc:/"));
    }

    void init()
    {
        QQmlComponent component(&m_engine);
        // Without an accessibility bridge controls only become accessible with a name.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Zemvista.Theme
            Window {
                visible: true
                Column {
                    Button { objectName: "button"; Accessible.name: "Parseli Sorgula" }
                    Button { objectName: "busyButton"; Accessible.name: "Sorgulanıyor…"
                             enabled: false; AccessibleState.busy: true }
                    ItemDelegate { objectName: "row"; Accessible.name: "ANKARA" }
                    Label { objectName: "label"; text: "İL" }
                }
            })",
                          QUrl());
        m_root.reset(component.create());
        QVERIFY2(m_root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow *>(m_root.get())));
        // The button has an Accessible.name, so it must have an interface. Without one, every
        // later state check would read all-cleared flags and prove nothing.
        QVERIFY(QAccessible::queryAccessibleInterface(item("button")));
    }

    void cleanup() { m_root.reset(); }

    void disabledItemsAreReportedDisabled()
    {
        QQuickItem *button = item("button");
        QVERIFY(!state(button).disabled);
        QVERIFY(state(button).focusable);

        // Disabling the button also clears focusable, so it is reported as both unusable and out
        // of the focus chain.
        button->setEnabled(false);
        QVERIFY(state(button).disabled);
        QVERIFY(!state(button).focusable);

        // Also when the item is disabled through a parent.
        button->setEnabled(true);
        // Disabling the Column disables each child through the inherited enabled state. The label
        // was never disabled itself, yet it must report disabled too.
        button->parentItem()->setEnabled(false);
        QVERIFY(state(button).disabled);
        QVERIFY(state(item("label")).disabled);
    }

    void busyState()
    {
        QQuickItem *busy = item("busyButton");
        // busyButton is declared both disabled and busy, so the two flags must be reported
        // together. The plain button checks that busy is not set unless asked for.
        QVERIFY(state(busy).busy);
        QVERIFY(state(busy).disabled);
        QVERIFY(!state(item("button")).busy);

        set(busy, QStringLiteral("AccessibleState.busy"), false);
        // Writing false to the attached property is seen on the very next state query.
        QVERIFY(!state(busy).busy);
    }

    void activeDescendantIsReportedFocused()
    {
        QQuickItem *row = item("row");
        QVERIFY(!state(row).focused);
        set(row, QStringLiteral("AccessibleState.activeDescendant"), true);
        // The row reports focused only while its activeDescendant attached property is true, and
        // the flag goes away again when the property is cleared.
        QVERIFY(state(row).focused);
        set(row, QStringLiteral("AccessibleState.activeDescendant"), false);
        QVERIFY(!state(row).focused);
    }

    // What a snack bar and browser mode's status strip say reaches a screen reader in full,
    // even where the strip's line is cut.
    void snackBarAndStatusStripAreRead()
    {
        // The message is long enough to be cut in a 300-pixel-wide window. Finding it whole among
        // the names shows that the full text is exposed, not the shortened line.
        const QString status = QStringLiteral(
            "DXF düzeltildi ve kaydedildi: tkgm-parsel-123992-1895-12 ve uzun bir ad (1).dxf");
        const QString notice = QStringLiteral(
            "İndirme hatası: HttpException: Sunucu hata kodu "
            "döndürdü: 404");
        QQmlComponent component(&m_engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Zemvista.Theme
            import Zemvista.Browser
            ApplicationWindow {
                width: 300; height: 300; visible: true
                property alias snackBar: snackBar
                property alias strip: strip
                SnackBar { id: snackBar }
                footer: StatusStrip { id: strip; kind: AppStatusKind.Success; host: "tkgm.test" }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        root->property("strip").value<QObject *>()->setProperty("message", status);
        QObject *snackBar = root->property("snackBar").value<QObject *>();
        // show() takes its text as a QVariant, so it is called through the meta-object with that
        // argument type.
        QMetaObject::invokeMethod(snackBar, "show", Q_ARG(QVariant, notice));
        QTRY_VERIFY(snackBar->property("opened").toBool());

        // Accessibility is switched on only while the names are collected, and switched off before
        // any check. A failing check returns early, so it cannot leave accessibility on for later
        // cases.
        QAccessible::setActive(true);
        const QStringList names = accessibleNames(window);
        QAccessible::setActive(false);
        // On failure, the message lists every name that was found, joined with '|'.
        QVERIFY2(names.contains(status), qPrintable(names.join(u'|')));
        QVERIFY2(names.contains(notice), qPrintable(names.join(u'|')));
        // The strip's host is exposed as a name of its own, next to its message.
        QVERIFY2(names.contains(QStringLiteral("tkgm.test")), qPrintable(names.join(u'|')));
    }
};

QTEST_MAIN(TestAccessibleItems)
#include "tst_accessibleitems.moc"
