// The repair result sheet on screen: what it shows for a PDF and for repaired drawings, with
// no QML warning. With ZEMVISTA_SHEET_SHOTS=DIR it also saves each case, light and dark, as
// PNG files there (run it under Xvfb for that: the offscreen platform draws no text shadows
// of Material's controls).
#include "quickitems.h"
#include "services/qmlsingletons.h"

#include <foldersavedialog.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

// The test links these QML modules statically, so they must be imported for windowQml's
// Zemvista.Theme and Zemvista.Files imports to resolve.
Q_IMPORT_QML_PLUGIN(Zemvista_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_FilesPlugin)

namespace {

// The extent X 32.850 to 32.851, Y 39.900 to 39.901, with one NaN elevation.
const char *geographic =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n32.850\n20\n39.900\n30\nnan\n"
    "11\n32.851\n21\n39.901\n31\n0.0\n0\nENDSEC\n0\nEOF\n";
// The same metric POINT the report test uses, giving two converted coordinates and the viewport
// row.
const char *metric =
    "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n100\n20\n250.75\n30\n0.0\n0\nENDSEC\n0\nEOF\n";

// Saved at savedPath, having arrived as offeredName.
SavedDownload download(const QString &savedPath, const QString &offeredName,
                       const char *dxf = nullptr)
{
    SavedDownload result{savedPath, QFileInfo(savedPath).fileName(), offeredName, "bytes",
                         std::nullopt};
    if (dxf)
        result.repair = DxfRepairer::repair(dxf);
    return result;
}

// The window exposes the sheet through an alias so the test can set its download and open it.
// setDark switches Theme.mode for the screenshots.
const char *windowQml = R"(
import QtQuick
import QtQuick.Controls
import Zemvista.Theme
import Zemvista.Files

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    color: Theme.surface
    property alias sheet: sheet
    function setDark(dark) { Theme.mode = dark ? "dark" : "light" }
    RepairResultSheet { id: sheet }
}
)";

}  // namespace

class TestRepairResultSheet : public QObject
{
    Q_OBJECT

    FolderSaveDialog m_saveDialog{QDir::tempPath()};
    // Members are built in declaration order, so m_saveDialog already exists when its address is
    // handed to m_fileOutput.
    FileOutput m_fileOutput{&m_saveDialog};

private Q_SLOTS:
    void initTestCase();
    void shows_data();
    void shows();
};

void TestRepairResultSheet::initTestCase()
{
    // The style must be chosen before any QML that imports QtQuick.Controls is loaded, hence here
    // rather than in each case.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Set once before every case; it points at a member of the test object, which outlives all the
    // engines created in shows.
    FileOutputForeign::instance = &m_fileOutput;
}

void TestRepairResultSheet::shows_data()
{
    QTest::addColumn<SavedDownload>("download");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");

    const QString longFolder = QStringLiteral(
        "/home/kullanıcı/İndirilenler/tapu ve kadastro/2026/Ankara/Çankaya/Kızılay mahallesi/"
        "ada 1895/parsel 12/yedekler");
    QTest::addRow("pdf") << download("/home/kullanıcı/İndirilenler/tkgm-parsel-812-7-202.pdf",
                                     "tkgm-parsel-812-7-202.pdf")
                         << "Dosya kaydedildi" << QStringList{};
    // The file name is far longer than 120 characters, so the sheet must wrap it to two lines and
    // report it as truncated.
    QTest::addRow("geographic-dxf")
        << download(longFolder +
                        "/tkgm-parsel-123992-1895-12-with-a-name-long-enough-to-need-more-than-"
                        "two-lines-on-the-sheet-so-that-the-second-line-is-cut-with-an-ellipsis-"
                        "and-the-rest-of-it-never-shows-at-all.dxf",
                    "tkgm-parsel-123992-1895-12.dxf", geographic)
        << "DXF düzeltildi ve kaydedildi"
        << QStringList{"4 koordinat dönüştürüldü",
                       "1 adet NaN değeri 0.0 olarak düzeltildi",
                       "Coğrafi koordinatlar yerel metrik sisteme projekte edildi",
                       "Parsel boyutu: 85.52 m × 111.03 m",
                       "Merkez: 39.900500, 32.850500",
                       "VPORT görünüm merkezi & sınırlar yeniden hesaplandı"};
    // With no drawing text the file is not repaired; the notice alone makes it the binary case.
    SavedDownload binary = download("/tmp/tkgm-parsel-812-7-202.dxf", "tkgm-parsel-812-7-202.dxf");
    binary.notRepaired = QStringLiteral(
        "Bu dosya ikili (binary) DXF biçiminde; düzeltme uygulanmadı, dosya indirildiği gibi "
        "kaydedildi.");
    QTest::addRow("binary-dxf") << binary << "DXF düzeltilmeden kaydedildi" << QStringList{};
    // An older file had the offered name: the sheet names the one written.
    QTest::addRow("renamed-dxf")
        << download("/home/kullanıcı/İndirilenler/tkgm-parsel-812-7-202 (1).dxf",
                    "tkgm-parsel-812-7-202.dxf", metric)
        << "DXF düzeltildi ve kaydedildi"
        << QStringList{"2 koordinat dönüştürüldü",
                       "VPORT görünüm merkezi & sınırlar yeniden hesaplandı"};
    QTest::addRow("metric-dxf") << download("/tmp/PARSEL.DXF", "PARSEL.DXF", metric)
                                << "DXF düzeltildi ve kaydedildi"
                                << QStringList{"2 koordinat dönüştürüldü",
                                               "VPORT görünüm merkezi & sınırlar yeniden "
                                               "hesaplandı"};
}

void TestRepairResultSheet::shows()
{
    QFETCH(SavedDownload, download);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);

    // Any warning at all, QML ones included, fails the case.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The inline QML is given a qrc URL so relative lookups have a base.
    component.setData(windowQml, QUrl(QStringLiteral("qrc:/tst_repairresultsheet.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QObject *sheet = root->property("sheet").value<QObject *>();
    // The download is set before open so the sheet opens with its texts already filled in.
    sheet->setProperty("download", QVariant::fromValue(download));
    QMetaObject::invokeMethod(sheet, "open");
    // QTRY waits for the opening transition to finish and opened to turn true.
    QTRY_VERIFY(sheet->property("opened").toBool());

    // The sheet lives in the window's overlay and the report rows come from a Repeater, so
    // the search follows the visual tree rather than object parents.
    QQuickItem *top = window->contentItem();
    while (top->parentItem()) top = top->parentItem();
    // Walks the visual tree breadth-first from the root item and keeps visible items with the
    // given objectName. They are sorted by scene y so that rows compare in on-screen order, top to
    // bottom.
    const auto find = [&](const char *name) {
        QList<QQuickItem *> items;
        QList<QQuickItem *> pending{top};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == QLatin1String(name) && item->isVisible())
                items.append(item);
            pending.append(item->childItems());
        }
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        return items;
    };
    const auto text = [&](const char *name) {
        const QList<QQuickItem *> items = find(name);
        // Gives "<n found>" when there is not exactly one match, so a missing or doubled item
        // shows up in the failed comparison.
        return items.size() == 1 ? items.first()->property("text").toString()
                                 : QStringLiteral("<%1 found>").arg(items.size());
    };

    QCOMPARE(text("title"), title);
    QCOMPARE(text("fileName"), download.fileName);
    QQuickItem *fileName = find("fileName").constFirst();
    QVERIFY(fileName->property("lineCount").toInt() <= 2);
    // Only the geographic-dxf name is over 120 characters, so only that case must be cut with an
    // ellipsis.
    QCOMPARE(fileName->property("truncated").toBool(), download.fileName.size() > 120);
    QStringList shownRows;
    for (QQuickItem *row : find("reportRow")) shownRows.append(row->property("text").toString());
    QCOMPARE(shownRows, rows);
    // The report panel appears only when there are rows, and the notice only when there is a
    // notRepaired text.
    QCOMPARE(find("reportPanel").isEmpty(), rows.isEmpty());
    QCOMPARE(find("notRepairedNotice").isEmpty(), download.notRepaired.isEmpty());
    if (!download.notRepaired.isEmpty())
        QCOMPARE(text("notice"), download.notRepaired);
    // The folder shown is the saved path's directory, for example /tmp for the binary case.
    QCOMPARE(text("folder"), QDir::toNativeSeparators(QFileInfo(download.savedPath).path()));
    QCOMPARE(find("shareButton").constFirst()->property("text").toString(),
             QStringLiteral("Paylaş"));
    QCOMPARE(find("openButton").constFirst()->property("text").toString(), QStringLiteral("Aç"));
    // Share on the left, open on the right, of equal width.
    QQuickItem *share = find("shareButton").constFirst();
    QQuickItem *open = find("openButton").constFirst();
    QVERIFY(share->mapToScene({}).x() < open->mapToScene({}).x());
    // Equal widths together with the x order keep the two buttons side by side.
    QCOMPARE(share->width(), open->width());

    // A screen reader reads every text of the sheet, each in full however its line is cut.
    // Controls become accessible as an accessibility bridge switches on.
    QAccessible::setActive(true);
    const QStringList names = accessibleNames(window);
    // Switched off again so the next case starts with accessibility inactive.
    QAccessible::setActive(false);
    QStringList expected{title, download.fileName,
                         QDir::toNativeSeparators(QFileInfo(download.savedPath).path()),
                         QStringLiteral("Paylaş"), QStringLiteral("Aç")};
    expected += rows;
    if (!rows.isEmpty())
        expected.append(QStringLiteral("Uygulanan düzeltmeler"));
    if (!download.notRepaired.isEmpty())
        expected.append(download.notRepaired);
    for (const QString &text : expected)
        QVERIFY2(names.contains(text), qPrintable(text + QStringLiteral(" is not read")));

    const QString shots = qEnvironmentVariable("ZEMVISTA_SHEET_SHOTS");
    // Without the variable, the screenshots are skipped.
    if (shots.isEmpty())
        return;
    for (const bool dark : {false, true}) {
        QMetaObject::invokeMethod(root.get(), "setDark", Q_ARG(QVariant, dark));
        // The fixed wait gives the window time to redraw in the new theme before it is grabbed.
        QTest::qWait(400);
        // Named from the data tag, for example pdf-dark.png.
        const QString name = QString::fromLatin1(QTest::currentDataTag()) +
                             (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        // A failed save, such as into a folder that does not exist, fails the case.
        QVERIFY(window->grabWindow().save(QDir(shots).filePath(name)));
    }
}

QTEST_MAIN(TestRepairResultSheet)
#include "tst_repairresultsheet.moc"
