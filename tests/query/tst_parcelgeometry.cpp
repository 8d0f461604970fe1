// The "Parsel Geometrisi" card's controller against the stand-in's parcels: no outline, the
// zone and its neighbours, the outline fitted to a box, the areas, and the files and actions
// made from the outline (clipboard, CSV, national-grid DXF, report, map).
#include "heldsavedialog.h"

#include <parcelgeometrycontroller.h>

#include <cornertable.h>
#include <fileoutput.h>
#include <tkgmclient.h>
#include <tkgmstandin.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QPolygonF>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <blockingwait.h>

using namespace Qt::StringLiterals;

namespace {

// Always cancelled: the file goes to Downloads under a free name.
class CancelledSaveDialog final : public SaveDialog
{
public:
    // Returning nullopt means the dialog was cancelled. FileOutput then saves to its standard
    // folder, which is the temporary folder here, adding " (1)" when the name is already taken.
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString, QString) override
    {
        co_return std::nullopt;
    }
};

// Answers with a path in a folder that does not exist: every save fails.
class BrokenSaveDialog final : public SaveDialog
{
public:
    // The answer points into a folder that does not exist, so the file cannot be written.
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString name, QString) override
    {
        co_return u"/nonexistent-zemvista-folder/"_s + name;
    }
};

// column must be a valid index into the "cells" list of every corner.
QStringList cellsOf(const QVariantList &corners, int column)
{
    QStringList cells;
    for (const QVariant &corner : corners)
        cells.append(corner.toMap().value(u"cells"_s).toStringList().at(column));
    return cells;
}

}  // namespace

class TestParcelGeometry final : public QObject
{
    Q_OBJECT

private:
    // Records requests; openMap checks that no map request went to it.
    TkgmStandin m_standin;
    std::unique_ptr<TkgmClient> m_client;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SaveDialog> m_dialog;
    std::unique_ptr<FileOutput> m_fileOutput;
    // URLs caught by openUrl instead of being opened by the desktop.
    QList<QUrl> m_opened;

    // Blocks on the client's query to m_standin; the feature's record and geometry then feed
    // card().
    ParcelFeature feature(qint64 neighbourhood, const QString &ada, const QString &parsel)
    {
        return blockingWait(m_client->queryParcelFeature(neighbourhood, ada, parsel));
    }

    // Record and geometry come from the same feature, so the card's identifiers match its outline.
    std::unique_ptr<ParcelGeometryController> card(const ParcelFeature &parcel)
    {
        auto card = std::make_unique<ParcelGeometryController>();
        card->setClient(m_client.get());
        card->setFileOutput(m_fileOutput.get());
        card->setRecord(parcel.record);
        card->setGeometry(parcel.geometry);
        return card;
    }

    // Replaces both the dialog and the file output. A card that already exists still holds the old
    // output, which is why saves() calls setFileOutput again after each call.
    void useDialog(std::unique_ptr<SaveDialog> dialog)
    {
        m_dialog = std::move(dialog);
        const QString folder = m_folder->path();
        m_fileOutput = std::make_unique<FileOutput>(
            m_dialog.get(), StandardFolders{[folder] { return std::optional(folder); },
                                            [folder] {
                                                return std::optional(folder);
                                            }});
    }

    // Runs one of the card's saves and gives the snack bar it ends with.
    QString snackAfter(ParcelGeometryController &card,
                       QCoro::Task<> (ParcelGeometryController::*save)())
    {
        // Returns only the last snack text, or a null QString when the save raised none.
        QSignalSpy snacks(&card, &ParcelGeometryController::snackBarRequested);
        blockingWait((card.*save)());
        return snacks.isEmpty() ? QString() : snacks.last().first().toString();
    }

public Q_SLOTS:
    // Registered by name in initTestCase, so it has to stay a slot with this signature.
    void openUrl(const QUrl &url) { m_opened.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
        // Routes QDesktopServices::openUrl calls for https URLs to openUrl; cleanupTestCase
        // removes the route.
        QDesktopServices::setUrlHandler(u"https"_s, this, "openUrl");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"https"_s); }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        useDialog(std::make_unique<HeldSaveDialog>(m_folder->path()));
        m_opened.clear();
    }

    void withoutOutline()
    {
        // 813/45/1 has no outline: every action below must do nothing, so there is no snack, no
        // opened URL and no file.
        const auto moda = card(feature(813, u"45"_s, u"1"_s));
        QVERIFY(!moda->available());
        QCOMPARE(moda->unavailableText(), u"Geometri yok"_s);
        QVERIFY(moda->zones().isEmpty());
        QVERIFY(moda->corners().isEmpty());
        QVERIFY(moda->layout(400, 300).isEmpty());
        QSignalSpy snacks(moda.get(), &ParcelGeometryController::snackBarRequested);
        moda->copyTable();
        moda->openMap();
        blockingWait(moda->saveDxf());
        blockingWait(moda->saveCsv());
        blockingWait(moda->saveReport());
        QVERIFY(snacks.isEmpty());
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList());
    }

    void zones()
    {
        // For 812/7/202 the zone picked automatically is 30, and its neighbours 27 and 33 are also
        // offered.
        const auto caferaga = card(feature(812, u"7"_s, u"202"_s));
        QVERIFY(caferaga->available());
        QCOMPARE(caferaga->zone(), 30);
        QCOMPARE(
            caferaga->zones(),
            (QVariantList{
                QVariantMap{{u"meridian"_s, 27}, {u"name"_s, u"TM27"_s}, {u"automatic"_s, false}},
                QVariantMap{{u"meridian"_s, 30}, {u"name"_s, u"TM30"_s}, {u"automatic"_s, true}},
                QVariantMap{
                    {u"meridian"_s, 33}, {u"name"_s, u"TM33"_s}, {u"automatic"_s, false}}}));
        // Column 1 (grid Y) and column 3 (latitude) are saved so they can be compared after the
        // zone switch.
        const QStringList eastings = cellsOf(caferaga->corners(), 1);
        const QStringList latitudes = cellsOf(caferaga->corners(), 3);

        QSignalSpy changed(caferaga.get(), &ParcelGeometryController::surveyChanged);
        caferaga->setZone(27);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(caferaga->zone(), 27);
        QCOMPARE(caferaga->zoneName(), u"ITRF96 / TUREF TM27 (EPSG:5253)"_s);
        QCOMPARE(caferaga->columns().at(1), u"Y TM27 (m)"_s);
        // Grid coordinates change with the zone; latitudes are geographic and stay the same.
        QVERIFY(cellsOf(caferaga->corners(), 1) != eastings);
        QCOMPARE(cellsOf(caferaga->corners(), 3), latitudes);
        // The neighbours are offered, not any zone.
        caferaga->setZone(36);
        // 36 and 31 are not in the offered list, so both are ignored without emitting a signal.
        caferaga->setZone(31);
        QCOMPARE(caferaga->zone(), 27);
        QCOMPARE(changed.size(), 1);
    }

    // The outline fills the box at one scale for both axes, centred, north up, clear of the
    // insets, whatever the box's shape; its corner numbers stay apart.
    void layout_data()
    {
        QTest::addColumn<qint64>("neighbourhood");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        QTest::addColumn<QSizeF>("box");
        // Three box shapes, wide, wider and tall-narrow, each used with a simple polygon, a
        // polygon with a hole and a two-part parcel. Rows are named like "340×220 hole".
        for (const QSizeF box : {QSizeF(340, 220), QSizeF(688, 380), QSizeF(120, 220)}) {
            const QString size =
                QString::number(box.width()) + u'×' + QString::number(box.height());
            QTest::addRow("%s polygon", qPrintable(size))
                << qint64(123992) << u"1895"_s << u"12"_s << box;
            QTest::addRow("%s hole", qPrintable(size))
                << qint64(131001) << u"215"_s << u"4"_s << box;
            QTest::addRow("%s two parts", qPrintable(size))
                << qint64(161001) << u"1102"_s << u"3"_s << box;
        }
    }
    void layout()
    {
        QFETCH(qint64, neighbourhood);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        QFETCH(QSizeF, box);
        const auto parcel = card(feature(neighbourhood, ada, parsel));
        const QVariantMap fit = parcel->layout(box.width(), box.height());
        // room is the box minus the four insets; the outline has to fit inside it.
        const QRectF room(ParcelGeometryController::insetLeft, ParcelGeometryController::insetTop,
                          box.width() - ParcelGeometryController::insetLeft -
                              ParcelGeometryController::insetRight,
                          box.height() - ParcelGeometryController::insetTop -
                              ParcelGeometryController::insetBottom);
        QRectF drawn;
        QPolygonF all;
        const QVariantList outline = fit.value(u"outline"_s).toList();
        // One outline entry per survey ring, so a hole or a second part is its own list.
        QCOMPARE(outline.size(), qsizetype(parcel->survey()->rings.size()));
        for (const QVariant &ring : outline) all += ring.value<QPolygonF>();
        drawn = all.boundingRect();
        const qreal epsilon = 1e-6;
        QVERIFY(drawn.left() >= room.left() - epsilon && drawn.right() <= room.right() + epsilon);
        QVERIFY(drawn.top() >= room.top() - epsilon && drawn.bottom() <= room.bottom() + epsilon);
        // Filling means the limiting axis matches room exactly, and the other axis fits inside it.
        QVERIFY(std::abs(drawn.width() - room.width()) < epsilon ||
                std::abs(drawn.height() - room.height()) < epsilon);
        QVERIFY(std::abs(drawn.center().x() - room.center().x()) < epsilon);
        QVERIFY(std::abs(drawn.center().y() - room.center().y()) < epsilon);

        // One scale: pixels between two corners over metres between them, either axis.
        const ParcelSurvey &survey = *parcel->survey();
        const qreal scale = fit.value(u"pixelsPerMetre"_s).toDouble();
        const QVariantList corners = fit.value(u"corners"_s).toList();
        QCOMPARE(corners.size(), qsizetype(survey.corners.size()));
        // Each corner is compared with corner 0. The screen x gap equals the grid Y gap times the
        // scale.
        for (std::size_t i = 1; i < survey.corners.size(); ++i) {
            const QVariantMap a = corners[0].toMap(), b = corners[qsizetype(i)].toMap();
            const GridPoint &ga = survey.corners[0].grid, &gb = survey.corners[i].grid;
            QVERIFY(std::abs((b[u"x"_s].toDouble() - a[u"x"_s].toDouble()) -
                             (gb.y - ga.y) * scale) < 1e-6);
            // North up: a larger X (northing) is higher on the screen.
            QVERIFY(std::abs((a[u"y"_s].toDouble() - b[u"y"_s].toDouble()) -
                             (gb.x - ga.x) * scale) < 1e-6);
        }
        // Every corner label must be at least 18 pixels from every other label.
        QVERIFY(fit.value(u"numbered"_s).toBool());
        for (qsizetype i = 0; i < corners.size(); ++i) {
            for (qsizetype j = i + 1; j < corners.size(); ++j) {
                const QVariantMap a = corners[i].toMap(), b = corners[j].toMap();
                QVERIFY(std::hypot(a[u"labelX"_s].toDouble() - b[u"labelX"_s].toDouble(),
                                   a[u"labelY"_s].toDouble() - b[u"labelY"_s].toDouble()) >=
                        18 - epsilon);
            }
        }
        const qreal bar = fit.value(u"scaleBarWidth"_s).toDouble();
        // The scale bar is positive and no wider than the smaller of 120 pixels and a third of the
        // box; a 120-pixel box allows at most 40.
        QVERIFY(bar > 0 && bar <= std::min(120.0, box.width() / 3) + epsilon);
    }

    void areas_data()
    {
        QTest::addColumn<qint64>("neighbourhood");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        QTest::addColumn<bool>("marked");
        QTest::addRow("agrees with the registry")
            << qint64(123992) << u"1895"_s << u"12"_s << false;
        QTest::addRow("hole taken off") << qint64(131001) << u"215"_s << u"4"_s << false;
        // Only this parcel is expected to show a marked row and a note.
        QTest::addRow("5 % over the registry") << qint64(124001) << u"3021"_s << u"7"_s << true;
    }
    void areas()
    {
        QFETCH(qint64, neighbourhood);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        QFETCH(bool, marked);
        const auto parcel = card(feature(neighbourhood, ada, parsel));
        QStringList labels;
        bool anyMarked = false;
        for (const QVariant &row : parcel->measures()) {
            labels.append(row.toMap().value(u"label"_s).toString());
            anyMarked |= row.toMap().value(u"marked"_s).toBool();
        }
        // Four rows in a fixed order, whatever the parcel.
        QCOMPARE(labels, (QStringList{u"Tapu alanı"_s, u"Ölçülen alan"_s, u"Fark"_s, u"Çevre"_s}));
        QCOMPARE(anyMarked, marked);
        // The note is present exactly when some row is marked.
        QCOMPARE(parcel->measureNote().isEmpty(), !marked);
    }

    void copyTable()
    {
        const auto kizilay = card(feature(123992, u"1895"_s, u"12"_s));
        QSignalSpy snacks(kizilay.get(), &ParcelGeometryController::snackBarRequested);
        kizilay->copyTable();
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
        // The header names TM33, so 33 is the zone picked automatically for this parcel.
        QCOMPARE(lines.first(), u"No\tY TM33 (m)\tX TM33 (m)\tEnlem (°)\tBoylam (°)"_s);
        // split on a text that ends in a line end leaves an empty last element, which is the extra
        // 1.
        QCOMPARE(lines.size(), 1 + 6 + 1);  // header, six corners, the final line end
        // The clipboard rows use CornerTable::cells, the same cells the corner list is built from.
        QCOMPARE(lines.at(1), CornerTable::cells(kizilay->survey()->corners.front()).join(u'\t'));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().first().toString(), u"Köşe koordinatları panoya kopyalandı."_s);
    }

    void saves_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        // The DXF and CSV names carry the zone, here tm27; the report name does not. start is the
        // prefix the saved file must begin with.
        QTest::addRow("national-grid DXF") << u"dxf-tm"_s << u"tkgm-parsel-131001-215-4-tm27.dxf"_s
                                           << QByteArray("0\r\nSECTION\r\n2\r\nHEADER");
        QTest::addRow("corner table") << u"csv"_s << u"tkgm-parsel-131001-215-4-koseler-tm27.csv"_s
                                      << QByteArray("\xEF\xBB\xBFNo,Y TM27 (m)");
        QTest::addRow("report") << u"pdf"_s << u"tkgm-parsel-131001-215-4-rapor.pdf"_s
                                << QByteArray("%PDF-");
    }
    void saves()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        // Picks the save method by action; any other action falls through to saveReport.
        const auto save = action == u"dxf-tm" ? &ParcelGeometryController::saveDxf
                          : action == u"csv"  ? &ParcelGeometryController::saveCsv
                                              : &ParcelGeometryController::saveReport;
        const auto erzene = card(feature(131001, u"215"_s, u"4"_s));
        QSignalSpy busy(erzene.get(), &ParcelGeometryController::busyActionChanged);
        const QString path = m_folder->filePath(name);
        // The snack shows the path with the platform's native separators.
        QCOMPARE(snackAfter(*erzene, save), u"Kaydedildi: "_s + QDir::toNativeSeparators(path));
        QCOMPARE(busy.size(), 2);  // on and off again
        QCOMPARE(erzene->busyAction(), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith(start));

        // The same save with the dialog cancelled: Downloads, under a free name.
        useDialog(std::make_unique<CancelledSaveDialog>());
        // The card still points to the output that useDialog destroyed, so it gets the new one.
        erzene->setFileOutput(m_fileOutput.get());
        const int dot = name.lastIndexOf(u'.');
        // The suffix goes before the last dot, for example "tkgm-parsel-131001-215-4-rapor
        // (1).pdf".
        const QString second = m_folder->filePath(name.left(dot) + u" (1)"_s + name.mid(dot));
        QCOMPARE(snackAfter(*erzene, save), u"Kaydedildi: "_s + QDir::toNativeSeparators(second));
        QVERIFY(QFile::exists(second));

        useDialog(std::make_unique<BrokenSaveDialog>());
        erzene->setFileOutput(m_fileOutput.get());
        const QString failure = snackAfter(*erzene, save);
        // A failed DXF is reported like a download error; a failed CSV or report says
        // "Kaydedilemedi: ".
        QVERIFY2(
            failure.startsWith(action == u"dxf-tm" ? u"İndirme hatası: "_s : u"Kaydedilemedi: "_s),
            qPrintable(failure));
        // The busy action is cleared after a failure as well.
        QCOMPARE(erzene->busyAction(), QString());
    }

    void openMap()
    {
        const auto kizilay = card(feature(123992, u"1895"_s, u"12"_s));
        kizilay->openMap();
        QCOMPARE(m_opened.size(), 1);
        const GeoPoint centre = kizilay->survey()->centroid;
        QCOMPARE(m_opened.first().host(), u"www.openstreetmap.org"_s);
        // The query uses the survey centroid with seven decimals, so a latitude of 39.9 is written
        // as 39.9000000.
        QCOMPARE(m_opened.first().query(),
                 u"mlat=%1&mlon=%2"_s.arg(centre.lat, 0, 'f', 7).arg(centre.lon, 0, 'f', 7));
        // Nothing was asked of the land registry for it.
        QVERIFY(std::none_of(
            m_standin.requests().cbegin(), m_standin.requests().cend(),
            [](const RecordedRequest &r) { return r.path().contains("openstreetmap"); }));
    }
};

// QTEST_MAIN, not the GUI-less form, because copyTable reads QGuiApplication::clipboard().
QTEST_MAIN(TestParcelGeometry)
#include "tst_parcelgeometry.moc"
