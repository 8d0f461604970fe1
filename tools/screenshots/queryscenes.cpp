// Scenes of the native query screens: pickers, the two tabs filled in, the detail view.
#include "scenes.h"
#include "scenesavedialog.h"

#include <tkgmstandin.h>

#include <QQuickItem>
#include <QTest>

namespace {

// Each character goes out as a key click with Qt::Key_unknown and the character as its text, so
// characters such as "İ" reach the focused text field without needing a key code. An empty string
// sends nothing.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// List delegates have no QObject parent, so they are looked up in the tree of items.
QQuickItem *findItem(QQuickItem *item, const QString &objectName)
{
    // Depth-first and pre-order: the item itself is tested first, then each child subtree in
    // order, and the first match wins. Hidden items are matched too.
    if (item->objectName() == objectName)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Generous: the first scene of a run waits for a cold stand-in on a busy machine. A scene that
// goes on without its item would picture the wrong screen, so the miss is told.
QCoro::Task<QQuickItem *> waitForItem(SceneContext &scene, QString objectName)
{
    // 300 tries of 50 ms gives about 15 s before the warning and the null result.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (QQuickItem *found = findItem(scene.root->contentItem(), objectName))
            co_return found;
        co_await scene.settle(50);
    }
    qWarning("zemvista-screenshots: no item %s", qPrintable(objectName));
    co_return nullptr;
}

// Opens the picker of a field, finds the unit by typing it into the search field, and clicks its
// row. Even after three clicks without a visible searchField, the text is still typed. If the row
// never appears, scene.click gets null and clicks nothing.
QCoro::Task<> pickUnit(SceneContext &scene, QString field, QString unit)
{
    // The first click on a window just made may be lost: another one if the sheet stays shut.
    for (int attempt = 0; attempt < 3; ++attempt) {
        scene.click(scene.item(field));
        co_await scene.settle(300);
        // The sheet's search field is looked up in the item tree, as the list rows are.
        QQuickItem *search = findItem(scene.root->contentItem(), QStringLiteral("searchField"));
        if (search && search->isVisible())
            break;
    }
    // The list makes rows only for what is in view: the search brings the unit up.
    typeText(scene.root, unit);
    // Row names are "unitRow:" plus the text exactly as typed, e.g. "unitRow:ANKARA", so the unit
    // text must match the row's name, case included.
    QQuickItem *row = co_await waitForItem(scene, QStringLiteral("unitRow:") + unit);
    co_await scene.settle(300);
    scene.click(row);
    co_await scene.settle(400);
}

QCoro::Task<> showParcelTab(SceneContext &scene)
{
    // Index 1 is the same tab the native-parcel scene selects.
    scene.object(QStringLiteral("tabBar"))->setProperty("currentIndex", 1);
    co_await scene.settle(500);
}

// The click focuses the field, and the text is added to what it already holds. Spaces are sent as
// typed, e.g. " 7 ".
QCoro::Task<> typeInto(SceneContext &scene, QString field, QString text)
{
    scene.click(scene.item(field));
    typeText(scene.root, text);
    co_await scene.settle(100);
}

// Fills the parcel tab field by field, in order, but does not submit; callers press Return
// themselves. Each pickUnit waits for its row before returning, so the next picker only opens
// after the previous choice.
QCoro::Task<> queryParcel(SceneContext &scene, QString province, QString district,
                          QString neighbourhood, QString ada, QString parsel)
{
    co_await showParcelTab(scene);
    co_await pickUnit(scene, QStringLiteral("provinceField"), province);
    co_await pickUnit(scene, QStringLiteral("districtField"), district);
    co_await pickUnit(scene, QStringLiteral("neighbourhoodField"), neighbourhood);
    co_await typeInto(scene, QStringLiteral("adaField"), ada);
    co_await typeInto(scene, QStringLiteral("parselField"), parsel);
}

// The keyboard focus on a control of the detail view, which scrolls it into view.
QCoro::Task<> focusOn(SceneContext &scene, QString objectName)
{
    // TabFocusReason gives the focus as a Tab press would. A missing target is skipped, but the
    // pause still happens.
    QQuickItem *target = co_await waitForItem(scene, objectName);
    if (target)
        target->forceActiveFocus(Qt::TabFocusReason);
    co_await scene.settle(400);
}

QCoro::Task<> openDetail(SceneContext &scene, QString province, QString district,
                         QString neighbourhood, QString ada, QString parsel)
{
    co_await queryParcel(scene, province, district, neighbourhood, ada, parsel);
    // Return is sent while the focus is in the parsel field, last typed into, to submit the query.
    QTest::keyClick(scene.root, Qt::Key_Return);
    co_await waitForItem(scene, QStringLiteral("parcelDetailView"));
    co_await scene.settle(600);
}

// The detail view scrolled so that the geometry card starts at the top.
QCoro::Task<> showGeometryCard(SceneContext &scene)
{
    // The nearest ancestor that is a Flickable is the scrolling page. Mapping the card's origin
    // into that page's contentItem gives the card's y in content coordinates, and contentY is set
    // 12 px above it; e.g. a card at y 640 gives contentY 628. If waitFor finds no card, nothing
    // is scrolled.
    QQuickItem *card =
        qobject_cast<QQuickItem *>(co_await scene.waitFor(QStringLiteral("geometryCard")));
    QQuickItem *page = card;
    while (page && !page->inherits("QQuickFlickable")) page = page->parentItem();
    if (card && page)
        page->setProperty(
            "contentY",
            card->mapToItem(page->property("contentItem").value<QQuickItem *>(), QPointF(0, 0))
                    .y() -
                12);
    co_await scene.settle(400);
}

// The province and district are typed in upper case, and those strings also make the row names
// that pickUnit waits for.
QCoro::Task<> walkAddress(SceneContext &scene, QString neighbourhood)
{
    co_await pickUnit(scene, QStringLiteral("provinceField"), QStringLiteral("ANKARA"));
    co_await pickUnit(scene, QStringLiteral("districtField"), QStringLiteral("ÇANKAYA"));
    co_await pickUnit(scene, QStringLiteral("neighbourhoodField"), neighbourhood);
}

}  // namespace

QList<Scene> queryScenes()
{
    return {
        {QStringLiteral("query-picker"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // A province is chosen first, so the reopened picker shows a chosen row. The row
             // "unitRow:Adana" is taken as the sign that the list has made its rows.
             co_await showParcelTab(scene);
             co_await pickUnit(scene, QStringLiteral("provinceField"), QStringLiteral("İstanbul"));
             scene.click(scene.item(QStringLiteral("provinceField")));
             co_await waitForItem(scene, QStringLiteral("unitRow:Adana"));
         }},
        {QStringLiteral("query-picker-search"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await showParcelTab(scene);
             scene.click(scene.item(QStringLiteral("provinceField")));
             co_await waitForItem(scene, QStringLiteral("unitRow:Adana"));
             co_await scene.settle(300);
             // One letter filters the list. renderAll's 300 ms pause after the scene lets the
             // filter apply before the capture.
             typeText(scene.root, QStringLiteral("i"));
         }},
        {QStringLiteral("query-picker-nomatch"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await showParcelTab(scene);
             scene.click(scene.item(QStringLiteral("provinceField")));
             co_await waitForItem(scene, QStringLiteral("unitRow:Adana"));
             co_await scene.settle(300);
             typeText(scene.root, QStringLiteral("xyz"));
         }},
        // The keyboard's row after two arrow presses, next to the chosen one.
        {QStringLiteral("query-picker-keyboard"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await showParcelTab(scene);
             co_await pickUnit(scene, QStringLiteral("provinceField"), QStringLiteral("İstanbul"));
             scene.click(scene.item(QStringLiteral("provinceField")));
             co_await waitForItem(scene, QStringLiteral("unitRow:Adana"));
             co_await scene.settle(300);
             // Two Down presses move the keyboard row away from the chosen one without picking
             // anything.
             QTest::keyClick(scene.root, Qt::Key_Down);
             QTest::keyClick(scene.root, Qt::Key_Down);
         }},
        {QStringLiteral("query-picker-failed"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // The province list address answers 500 with an HTML body from then on. The response
             // is set before the picker opens, so the first load already fails. renderAll calls
             // clearResponses after each scene, so the next scene gets normal answers.
             scene.standin->setResponse("/megsiswebapi.v3.1/api/maksIdariYapi/illiste",
                                        {500, "<html><body>Hata</body></html>", "text/html"});
             scene.click(scene.item(QStringLiteral("provinceField")));
             co_await waitForItem(scene, QStringLiteral("failureView"));
         }},
        {QStringLiteral("query-picker-empty"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await walkAddress(scene, QStringLiteral("BAHÇELİEVLER"));
             // The street picker opens only after the address walk has picked a neighbourhood. The
             // scene then waits for the emptyView item instead of rows.
             scene.click(scene.item(QStringLiteral("streetField")));
             co_await waitForItem(scene, QStringLiteral("emptyView"));
         }},
        {QStringLiteral("query-parcel-filled"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // The block is typed with spaces around it, and nothing is submitted, so the capture
             // shows the fields as typed.
             co_await queryParcel(scene, QStringLiteral("İstanbul"), QStringLiteral("Kadıköy"),
                                  QStringLiteral("Caferağa"), QStringLiteral(" 7 "),
                                  QStringLiteral("202"));
         }},
        {QStringLiteral("query-parcel-error"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("İzmir"), QStringLiteral("Bornova"),
                                  QStringLiteral("Limit Deneme"), QStringLiteral("1"),
                                  QStringLiteral("2"));
             // No item is awaited after submitting; a fixed 600 ms lets the error state appear.
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.settle(600);
         }},
        // An answer cut short (the stand-in's block 9000, parcel 3): a transfer failure.
        {QStringLiteral("query-parcel-cut-short"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("İzmir"), QStringLiteral("Bornova"),
                                  QStringLiteral("Erzene"), QStringLiteral("9000"),
                                  QStringLiteral("3"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.settle(600);
         }},
        // The query button while the query runs, as it looks then.
        {QStringLiteral("query-parcel-busy"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("İstanbul"), QStringLiteral("Kadıköy"),
                                  QStringLiteral("Caferağa"), QStringLiteral("7"),
                                  QStringLiteral("202"));
             // No query runs: the button's busy, enabled and text properties are set by hand to
             // picture that state.
             QQuickItem *button = scene.item(QStringLiteral("queryButton"));
             button->setProperty("busy", true);
             button->setProperty("enabled", false);
             button->setProperty("text", QStringLiteral("Sorgulanıyor…"));
             co_await scene.settle(200);
         }},
        // A failed download's snack bar, with the format buttons still in sight above it.
        {QStringLiteral("query-detail-snackbar"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // This download address answers 404, and it is set before the query so the DXF press
             // below meets the failure.
             scene.standin->setResponse("/megsiswebapi.v3.1/api/parsel/download/812/7/202/dxf",
                                        {404, "Not found", "text/plain"});
             co_await queryParcel(scene, QStringLiteral("İstanbul"), QStringLiteral("Kadıköy"),
                                  QStringLiteral("Caferağa"), QStringLiteral("7"),
                                  QStringLiteral("202"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(400);
             // Focus plus Space presses the button through the keyboard, after the focus has
             // scrolled it into view.
             co_await focusOn(scene, QStringLiteral("format_dxf"));
             QTest::keyClick(scene.root, Qt::Key_Space);
             co_await scene.settle(600);
         }},
        {QStringLiteral("query-detail"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("Ankara"), QStringLiteral("Çankaya"),
                                  QStringLiteral("Kızılay"), QStringLiteral("1895"),
                                  QStringLiteral("12"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(600);
         }},
        {QStringLiteral("query-detail-sparse"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("İstanbul"), QStringLiteral("Kadıköy"),
                                  QStringLiteral("Caferağa"), QStringLiteral("7"),
                                  QStringLiteral("202"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(600);
         }},
        {QStringLiteral("query-detail-files"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("Ankara"), QStringLiteral("Çankaya"),
                                  QStringLiteral("Kızılay"), QStringLiteral("1895"),
                                  QStringLiteral("12"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(400);
             // The keyboard focus on the first format button scrolls the files into view.
             co_await focusOn(scene, QStringLiteral("format_dxf"));
         }},
        {QStringLiteral("query-detail-download"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("Ankara"), QStringLiteral("Çankaya"),
                                  QStringLiteral("Kızılay"), QStringLiteral("1895"),
                                  QStringLiteral("12"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await scene.waitFor(QStringLiteral("parcelDetailView"));
             co_await scene.settle(400);
             co_await focusOn(scene, QStringLiteral("format_dxf"));
             QTest::keyClick(scene.root, Qt::Key_Space);
             // The result sheet shows up once the download's save step has finished.
             co_await scene.waitForOpened(QStringLiteral("repairResultSheet"));
             co_await scene.settle(600);
         }},
        // The outline, its zones, the areas and the corner table (a parcel with a hole).
        {QStringLiteral("query-detail-geometry"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openDetail(scene, QStringLiteral("İzmir"), QStringLiteral("Bornova"),
                                 QStringLiteral("Erzene"), QStringLiteral("215"),
                                 QStringLiteral("4"));
             co_await showGeometryCard(scene);
         }},
        // A parcel in two parts, in a neighbouring zone chosen by the user.
        {QStringLiteral("query-detail-geometry-zone"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openDetail(scene, QStringLiteral("Şanlıurfa"), QStringLiteral("Haliliye"),
                                 QStringLiteral("Bamyasuyu"), QStringLiteral("1102"),
                                 QStringLiteral("3"));
             // The zone control is reached by focus and chosen with Space, and only then is the
             // geometry card scrolled to the top.
             co_await focusOn(scene, QStringLiteral("zone_TM42"));
             QTest::keyClick(scene.root, Qt::Key_Space);
             co_await scene.settle(400);
             co_await showGeometryCard(scene);
         }},
        // The measured area 5 % over the registry's: marked.
        {QStringLiteral("query-detail-geometry-mismatch"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openDetail(scene, QStringLiteral("Ankara"), QStringLiteral("Çankaya"),
                                 QStringLiteral("Bahçelievler"), QStringLiteral("3021"),
                                 QStringLiteral("7"));
             co_await showGeometryCard(scene);
         }},
        // The corner table's buttons and the sixth download, with the table copied.
        {QStringLiteral("query-detail-geometry-table"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openDetail(scene, QStringLiteral("Ankara"), QStringLiteral("Çankaya"),
                                 QStringLiteral("Kızılay"), QStringLiteral("1895"),
                                 QStringLiteral("12"));
             // The copy button is pressed first; the focus then moves on to format_dxf-tm, which
             // brings that button into view.
             co_await focusOn(scene, QStringLiteral("copyTableButton"));
             QTest::keyClick(scene.root, Qt::Key_Space);
             co_await focusOn(scene, QStringLiteral("format_dxf-tm"));
         }},
        // An answer without an outline.
        {QStringLiteral("query-detail-nogeometry"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openDetail(scene, QStringLiteral("İstanbul"), QStringLiteral("Kadıköy"),
                                 QStringLiteral("Moda"), QStringLiteral("45"), QStringLiteral("1"));
             co_await showGeometryCard(scene);
         }},
        {QStringLiteral("query-detail-download-renamed"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await queryParcel(scene, QStringLiteral("Ankara"), QStringLiteral("Çankaya"),
                                  QStringLiteral("Kızılay"), QStringLiteral("1895"),
                                  QStringLiteral("12"));
             QTest::keyClick(scene.root, Qt::Key_Return);
             co_await waitForItem(scene, QStringLiteral("parcelDetailView"));
             co_await scene.settle(400);
             // The DXF button, below the geometry card.
             co_await focusOn(scene, QStringLiteral("format_dxf"));
             // Set before the press, so the save dialog meets an older file. This flag is not
             // cleared again in this scene.
             SceneSaveDialog::olderFileThere = true;
             QTest::keyClick(scene.root, Qt::Key_Space);
             co_await scene.waitForOpened(QStringLiteral("repairResultSheet"));
             co_await scene.settle(600);
         }},
        {QStringLiteral("query-address"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await walkAddress(scene, QStringLiteral("KIZILAY"));
             co_await pickUnit(scene, QStringLiteral("streetField"),
                               QStringLiteral("ATATÜRK BULVARI"));
             // The door number field uses the same picker as the other units, so "12A" is found by
             // search and then clicked.
             co_await pickUnit(scene, QStringLiteral("doorNumberField"), QStringLiteral("12A"));
             // The keyboard on to the button below the card, which brings all of it in sight.
             QTest::keyClick(scene.root, Qt::Key_Tab);
         }},
    };
}
