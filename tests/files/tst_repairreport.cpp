// The repair result sheet's texts for downloads of each kind, with the repair run on small
// drawings that show each row.
#include <repairreport.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// Saved at savedPath, having arrived as offeredName.
SavedDownload download(const QString &savedPath, const QString &offeredName,
                       const char *dxf = nullptr)
{
    // The repair starts empty and is filled only when drawing text is passed, so a call without
    // dxf stands for a download that was not repaired.
    SavedDownload result{savedPath, QFileInfo(savedPath).fileName(), offeredName, "bytes",
                         std::nullopt};
    if (dxf)
        result.repair = DxfRepairer::repair(dxf);
    return result;
}

// One LINE whose two elevations are spelled nan and NaN. The report counts its four X and Y values
// as converted and the two elevations as NaN values set to 0.0.
const char *metricWithNan =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n500100.0\n20\n4400200.0\n30\nnan\n"
    "11\n500180.5\n21\n4400290.25\n31\nNaN\n0\nENDSEC\n0\nEOF\n";
// A single POINT, whose X and Y give the two converted coordinates. No projection, size or centre
// rows follow for it.
const char *metric =
    "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n100\n20\n250.75\n30\n0.0\n0\nENDSEC\n0\nEOF\n";
// The extent X 32.850 to 32.851, Y 39.900 to 39.901.
const char *geographic =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n32.850\n20\n39.900\n30\nnan\n"
    "11\n32.851\n21\n39.901\n31\n0.0\n0\nENDSEC\n0\nEOF\n";
// A HEADER and no entities, which gives zero coordinates; the viewport row still appears.
const char *noCoordinates = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nEOF\n";

// Every repaired drawing ends with this row, even one with no coordinates.
const QString viewportRow = QStringLiteral("VPORT görünüm merkezi & sınırlar yeniden hesaplandı");

}  // namespace

class TestRepairReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
};

void TestRepairReport::texts_data()
{
    QTest::addColumn<SavedDownload>("download");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("folder");

    const QString dxfTitle = QStringLiteral("DXF düzeltildi ve kaydedildi");
    QTest::addRow("PDF") << download("/home/u/Downloads/tkgm-parsel-1-2-3.pdf",
                                     "tkgm-parsel-1-2-3.pdf")
                         << "Dosya kaydedildi" << QStringList{} << "/home/u/Downloads";
    QTest::addRow("metric DXF") << download("/home/u/Downloads/p.dxf", "p.dxf", metric) << dxfTitle
                                << QStringList{"2 koordinat dönüştürüldü", viewportRow}
                                << "/home/u/Downloads";
    QTest::addRow("metric DXF with NaN values")
        << download("/home/u/Downloads/p.dxf", "p.dxf", metricWithNan) << dxfTitle
        << QStringList{"4 koordinat dönüştürüldü", "2 adet NaN değeri 0.0 olarak düzeltildi",
                       viewportRow}
        << "/home/u/Downloads";
    QTest::addRow("geographic DXF")
        << download("/home/u/Downloads/p.dxf", "p.dxf", geographic) << dxfTitle
        << QStringList{"4 koordinat dönüştürüldü",
                       "1 adet NaN değeri 0.0 olarak düzeltildi",
                       "Coğrafi koordinatlar yerel metrik sisteme projekte edildi",
                       "Parsel boyutu: 85.52 m × 111.03 m",
                       "Merkez: 39.900500, 32.850500",
                       viewportRow}
        << "/home/u/Downloads";
    QTest::addRow("no coordinates")
        << download("/home/u/Downloads/p.dxf", "p.dxf", noCoordinates) << dxfTitle
        << QStringList{"0 koordinat dönüştürüldü", viewportRow} << "/home/u/Downloads";
    // An upper-case .DXF extension is still read as a drawing.
    QTest::addRow(".DXF in capitals")
        << download("/tmp/PARSEL.DXF", "PARSEL.DXF", metric) << dxfTitle
        << QStringList{"2 koordinat dönüştürüldü", viewportRow} << "/tmp";
    // Without a repair a .dxf keeps the DXF title but has no rows and no notice.
    QTest::addRow("DXF name, not repaired")
        << download("/tmp/a.dxf", "a.dxf") << dxfTitle << QStringList{} << "/tmp";
    SavedDownload binary = download("/tmp/a.dxf", "a.dxf");
    // A notice with no repair changes the title to the unrepaired one.
    binary.notRepaired = QStringLiteral("ikili DXF");
    QTest::addRow("binary DXF saved as it came")
        << binary << "DXF düzeltilmeden kaydedildi" << QStringList{} << "/tmp";
    // Together with the row below, this shows that the title follows the offered name and the
    // repair, not the saved extension. A .bin offered as parsel.dxf is a DXF; a p.dxf offered as
    // p.pdf is not.
    QTest::addRow("saved under another name")
        << download("/home/u/Belgeler/başka ad.bin", "parsel.dxf", metric) << dxfTitle
        << QStringList{"2 koordinat dönüştürüldü", viewportRow} << "/home/u/Belgeler";
    QTest::addRow("PDF saved under a .dxf name")
        << download("/home/u/Belgeler/p.dxf", "p.pdf") << "Dosya kaydedildi" << QStringList{}
        << "/home/u/Belgeler";
}

void TestRepairReport::texts()
{
    QFETCH(SavedDownload, download);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    QFETCH(QString, folder);

    const RepairReport report = RepairReport::fromDownload(download);

    QCOMPARE(report.title, title);
    // The name written, which the folder holds.
    QCOMPARE(report.fileName, QFileInfo(download.savedPath).fileName());
    // The repaired flag mirrors exactly whether a repair result is present.
    QCOMPARE(report.repaired, download.repair.has_value());
    QCOMPARE(report.notice, download.notRepaired);
    QStringList texts;
    for (const RepairReportRow &row : report.rows) {
        // Each row must carry an icon; only the texts are compared in order.
        QVERIFY(!row.icon.isEmpty());
        texts.append(row.text);
    }
    QCOMPARE(texts, rows);
    // The folder is the saved path's directory in native separators, for example /home/u/Belgeler
    // for the renamed file.
    QCOMPARE(report.folder, QDir::toNativeSeparators(folder));
    QCOMPARE(report.savedPath, download.savedPath);
}

// The report is plain data, so no application object is needed.
QTEST_APPLESS_MAIN(TestRepairReport)
#include "tst_repairreport.moc"
