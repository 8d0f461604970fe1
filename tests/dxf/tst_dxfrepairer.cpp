/*
 * Tests DxfRepairer::repair on DXF text. It uses hand-written input and output pairs, golden files
 * and figures of one geographic fixture. It also checks agreement with repairLineByLine on
 * fixtures, generated land-registry files and random documents. Each case checks the repaired
 * bytes, the nanFixed and coordsTransformed counts, and whether coordinates were projected. The
 * overload taking a callback must deliver the same bytes in pieces and leave its result's bytes
 * empty. A golden mismatch leaves a .fail file and a unified diff.
 */
#include "dxfgenerator.h"
#include "dxflines.h"
#include "dxfnumber.h"
#include "dxfrepairer.h"
#include "dxftext.h"
#include "linerepair.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <random>

namespace {

QByteArray bytesOf(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

// DXF_DATA_DIR must expand to a string literal. A missing fixture aborts the whole run through
// qFatal instead of failing one row.
QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(DXF_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// On a mismatch the actual bytes go to NAME.fail beside the expected file, with a diff.
bool matchesGolden(const QByteArray &actual, const QString &name)
{
    const QString expectedPath = QStringLiteral(DXF_DATA_DIR "/") + name;
    const QString failPath = expectedPath + QStringLiteral(".fail");
    // A match removes any .fail file left by an earlier failing run.
    if (actual == readFixture(name)) {
        QFile::remove(failPath);
        return true;
    }
    QFile fail(failPath);
    if (fail.open(QIODevice::WriteOnly))
        fail.write(actual);
    fail.close();
    // diff -u compares the expected file with the .fail file just written, and its output goes to
    // the test log.
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedPath, failPath});
    diff.waitForFinished();
    qWarning().noquote() << diff.readAllStandardOutput();
    return false;
}

}  // namespace

class TestDxfRepairer final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Even empty input yields one CRLF, no counts, no projection, no origin and zero bounds.
    void emptyInput()
    {
        const DxfRepairResult result = DxfRepairer::repair(std::string_view());
        QCOMPARE(bytesOf(result.bytes), QByteArray("\r\n"));
        QCOMPARE(result.nanFixed, 0);
        QCOMPARE(result.coordsTransformed, 0);
        QVERIFY(!result.transform.projected);
        QVERIFY(!result.transform.originLon);
        QCOMPARE(result.transform.bounds.minX, 0.0);
        QCOMPARE(result.transform.bounds.maxY, 0.0);
    }

    // Rows are code|value lines passed through dxfText. Degrees are projected to metres about the
    // centre of the drawing's extent, and metres are only re-formatted. A NaN in codes 30 to 37
    // becomes 0.0 in any section. X and Y values are counted in coordsTransformed, while Z values
    // keep their text.
    void repairs_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("nanFixed");
        QTest::addColumn<int>("coordsTransformed");
        QTest::addColumn<bool>("projected");
        // X runs from 32.85 to 32.8501 and Y from 39.91 to 39.9102, so each end lies half the
        // extent from the centre: ±4.275291 m in X and ±11.103288 m in Y.
        QTest::addRow("geographic LINE")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|LINE\n10|32.85\n20|39.91\n11|32.8501\n21|39.9102\n"
                   "0|ENDSEC\n0|EOF")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|LINE\n10|-4.275291\n20|-11.103288\n11|4.275291\n"
                   "21|11.103288\n0|ENDSEC\n0|EOF")
            << 0 << 4 << true;
        QTest::addRow("NaN elevations")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|LINE\n10|32.85\n20|39.91\n30|nan\n11|32.8501\n"
                   "21|39.9102\n31|NaN\n32|1.5\n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|LINE\n10|-4.275291\n20|-11.103288\n30|0.0\n"
                   "11|4.275291\n21|11.103288\n31|0.0\n32|1.5\n0|ENDSEC")
            << 2 << 4 << true;
        // These values are not projected: 100 becomes 100.0 and 250.75 becomes 250.750000, but the
        // elevation 7 keeps its text.
        QTest::addRow("metres are only re-formatted")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|LINE\n10|100\n20|250.75\n30|7\n11|101\n21|300\n"
                   "0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|LINE\n10|100.0\n20|250.750000\n30|7\n11|101.0\n"
                   "21|300.0\n0|ENDSEC")
            << 0 << 4 << false;
        // Group 67 with value 1 puts the TEXT in paper space, so its X and Y keep their text and
        // are not counted, though its NaN is still replaced.
        QTest::addRow("paper space keeps its coordinates")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|TEXT\n67|1\n10|5\n20|5\n30|nan\n0|POINT\n10|100\n"
                   "20|200")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|TEXT\n67|1\n10|5\n20|5\n30|0.0\n0|POINT\n"
                   "10|100.0\n20|200.0")
            << 1 << 2 << false;
        // The POLYLINE's own point is left as written and not counted; only its VERTEX coordinates
        // are projected.
        QTest::addRow("POLYLINE dummy point")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|POLYLINE\n66|1\n10|0.0\n20|0.0\n30|0.0\n"
                   "0|VERTEX\n10|32.85\n20|39.9\n30|nan\n0|VERTEX\n10|32.851\n20|39.901\n"
                   "30|nan\n0|SEQEND")
            << dxfText(
                   "0|SECTION\n2|ENTITIES\n0|POLYLINE\n66|1\n10|0.0\n20|0.0\n30|0.0\n"
                   "0|VERTEX\n10|-42.758876\n20|-55.516346\n30|0.0\n0|VERTEX\n10|42.758876\n"
                   "20|55.516346\n30|0.0\n0|SEQEND")
            << 2 << 4 << true;
        // The BLOCK base point keeps its text, while entities inside the block are re-formatted
        // and counted; the 10 after ENDBLK is left as written.
        QTest::addRow("block base point and block contents")
            << dxfText(
                   "0|SECTION\n2|BLOCKS\n0|BLOCK\n2|B\n10|7\n20|8\n30|nan\n0|POINT\n10|500\n"
                   "20|600\n0|ENDBLK\n10|9\n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|BLOCKS\n0|BLOCK\n2|B\n10|7\n20|8\n30|0.0\n0|POINT\n"
                   "10|500.0\n20|600.0\n0|ENDBLK\n10|9\n0|ENDSEC")
            << 1 << 2 << false;
        // Header and table values keep their text apart from NaN. The repair appends $EXTMIN,
        // $EXTMAX, $LIMMIN and $LIMMAX, taken from the drawing's bounds, to the HEADER.
        QTest::addRow("header and tables are left to the view fitting")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$INSBASE\n10|1.5\n20|2.5\n30|nan\n0|ENDSEC\n"
                   "0|SECTION\n2|TABLES\n0|TABLE\n2|UCS\n0|UCS\n10|1.5\n0|ENDTAB\n0|ENDSEC\n"
                   "0|SECTION\n2|ENTITIES\n0|POINT\n10|100\n20|200\n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$INSBASE\n10|1.5\n20|2.5\n30|0.0\n"
                   "9|$EXTMIN\n10|100.0\n20|200.0\n30|0.0\n9|$EXTMAX\n10|100.0\n20|200.0\n"
                   "30|0.0\n9|$LIMMIN\n10|100.0\n20|200.0\n9|$LIMMAX\n10|100.0\n20|200.0\n"
                   "0|ENDSEC\n0|SECTION\n2|TABLES\n0|TABLE\n2|UCS\n0|UCS\n10|1.5\n0|ENDTAB\n"
                   "0|ENDSEC\n0|SECTION\n2|ENTITIES\n0|POINT\n10|100.0\n20|200.0\n0|ENDSEC")
            << 1 << 2 << false;
        // Only codes 30 to 37 take the NaN repair, so an X of nan is neither replaced nor counted.
        // An X of Infinity is written as 0.0 and counted, so the 3 counted values are 20|5,
        // 10|Infinity and 20|6.
        QTest::addRow("X of nan stays, Infinity becomes 0.0")
            << dxfText("0|SECTION\n2|ENTITIES\n0|POINT\n10|nan\n20|5\n0|POINT\n10|Infinity\n20|6")
            << dxfText("0|SECTION\n2|ENTITIES\n0|POINT\n10|nan\n20|5.0\n0|POINT\n10|0.0\n20|6.0")
            << 0 << 3 << false;
        // A code line that is not all digits is no group code, so its value is copied and not
        // counted.
        QTest::addRow("code 1O is no code")
            << dxfText("0|SECTION\n2|ENTITIES\n0|POINT\n1O|32.85\n10|100\n20|100")
            << dxfText("0|SECTION\n2|ENTITIES\n0|POINT\n1O|32.85\n10|100.0\n20|100.0") << 0 << 2
            << false;
        // Codes 30 to 37 are repaired in TABLES, ENTITIES and OBJECTS alike, including -nan and
        // blank-padded NAN; 38 and 39 keep nan.
        QTest::addRow("NaN elevations anywhere, codes 30 to 37 only")
            << dxfText(
                   "0|SECTION\n2|TABLES\n0|VPORT\n37|nan\n0|ENDSEC\n0|SECTION\n2|ENTITIES\n"
                   "0|VIEWPORT\n30|-nan\n0|LWPOLYLINE\n38|nan\n39|nan\n0|ENDSEC\n0|SECTION\n"
                   "2|OBJECTS\n0|XRECORD\n30| NAN \n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|TABLES\n0|VPORT\n37|0.0\n0|ENDSEC\n0|SECTION\n2|ENTITIES\n"
                   "0|VIEWPORT\n30|0.0\n0|LWPOLYLINE\n38|nan\n39|nan\n0|ENDSEC\n0|SECTION\n"
                   "2|OBJECTS\n0|XRECORD\n30|0.0\n0|ENDSEC")
            << 3 << 0 << false;
        // Coordinates in OBJECTS are neither re-formatted nor counted.
        QTest::addRow("other sections are no drawing")
            << dxfText("0|SECTION\n2|OBJECTS\n0|POINT\n10|1\n20|1\n0|ENDSEC")
            << dxfText("0|SECTION\n2|OBJECTS\n0|POINT\n10|1\n20|1\n0|ENDSEC") << 0 << 0 << false;
    }
    void repairs()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QFETCH(int, nanFixed);
        QFETCH(int, coordsTransformed);
        QFETCH(bool, projected);
        const DxfRepairResult result = DxfRepairer::repair(viewOf(input));
        QCOMPARE(bytesOf(result.bytes), expected);
        QCOMPARE(result.nanFixed, nanFixed);
        QCOMPARE(result.coordsTransformed, coordsTransformed);
        QCOMPARE(result.transform.projected, projected);
        // repairLineByLine must give the same bytes for every row, so both forms of the repair
        // share this table.
        QCOMPARE(bytesOf(repairLineByLine(viewOf(input)).bytes), expected);
    }

    // The paper-space TEXT at (5, 5) is left out of the bounds, so they collapse to the POINT at
    // (100, 200).
    void paperSpaceIsNotMeasured()
    {
        const QByteArray input = dxfText(
            "0|SECTION\n2|ENTITIES\n0|TEXT\n67|1\n10|5\n20|5\n"
            "0|POINT\n10|100\n20|200");
        const DxfBounds bounds = DxfRepairer::repair(viewOf(input)).transform.bounds;
        QCOMPARE(bounds.minX, 100.0);
        QCOMPARE(bounds.minY, 200.0);
        QCOMPARE(bounds.maxX, 100.0);
        QCOMPARE(bounds.maxY, 200.0);
    }

    void lineEndsBecomeCrLf()
    {
        // LF, CR and CRLF each end a line. Every line is written with CRLF, and one is added after
        // the last line.
        const QByteArray input = "0\nSECTION\n2\rENTITIES\r\n0\r\nPOINT\n10\n5";
        QCOMPARE(bytesOf(DxfRepairer::repair(viewOf(input)).bytes),
                 QByteArray("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nPOINT\r\n10\r\n5.0\r\n"));
        // An empty line shifts every later pair; the shifted pairs are read as they come.
        const QByteArray shifted = "0\nSECTION\n2\nENTITIES\n0\r\rPOINT\n10\n5";
        // After the empty line, 10 sits in a value position and 5 in a code position, so 5 is
        // copied without re-formatting.
        QCOMPARE(bytesOf(DxfRepairer::repair(viewOf(shifted)).bytes),
                 QByteArray("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\n\r\nPOINT\r\n10\r\n5\r\n"));
    }

    // The fixtures cover an unclosed HEADER, an odd number of lines, CR-only line ends and CRLF.
    void goldens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nanFixed");
        QTest::addColumn<int>("coordsTransformed");
        QTest::addColumn<bool>("projected");
        QTest::addRow("geographic parcel sheet")
            << QStringLiteral("geographic") << 11 << 22 << true;
        QTest::addRow("metric, CR LF") << QStringLiteral("metric") << 1 << 6 << false;
        QTest::addRow("HEADER not closed") << QStringLiteral("unclosed-header") << 1 << 2 << true;
        QTest::addRow("CR ends, odd lines") << QStringLiteral("odd-lines") << 1 << 4 << false;
    }
    void goldens()
    {
        QFETCH(QString, name);
        QFETCH(int, nanFixed);
        QFETCH(int, coordsTransformed);
        QFETCH(bool, projected);
        const QByteArray input = readFixture(name + QStringLiteral(".dxf"));
        const DxfRepairResult result = DxfRepairer::repair(viewOf(input));
        QVERIFY(matchesGolden(bytesOf(result.bytes), name + QStringLiteral(".repaired.dxf")));
        QCOMPARE(result.nanFixed, nanFixed);
        QCOMPARE(result.coordsTransformed, coordsTransformed);
        QCOMPARE(result.transform.projected, projected);
    }

    void geographicSheetFigures()
    {
        const QByteArray input = readFixture(QStringLiteral("geographic.dxf"));
        const DxfRepairResult result = DxfRepairer::repair(viewOf(input));
        // The view centre comes out a few ten-billionths above 0 in X and exactly 0 in Y.
        QVERIFY(
            bytesOf(result.bytes)
                .contains("  2\r\n*Active\r\n 70\r\n0\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 11\r\n1.0\r\n"
                          " 21\r\n1.0\r\n 12\r\n0.000000\r\n 22\r\n0.0\r\n"));
        // Group 40 of the active VPORT is 1.2 times the drawing height: 111.032693 * 1.2 =
        // 133.239231.
        QVERIFY(bytesOf(result.bytes).contains(" 40\r\n133.239231\r\n 41\r\n1.34\r\n"));
        const GeoTransform &t = result.transform;
        // Width and height of the bounds in metres and the origin in degrees, compared as rounded
        // text.
        QCOMPARE(bytesOf(formatFixed(t.bounds.maxX - t.bounds.minX, 2)), QByteArray("85.52"));
        QCOMPARE(bytesOf(formatFixed(t.bounds.maxY - t.bounds.minY, 2)), QByteArray("111.03"));
        QCOMPARE(bytesOf(formatFixed(*t.originLat, 6)), QByteArray("39.900500"));
        QCOMPARE(bytesOf(formatFixed(*t.originLon, 6)), QByteArray("32.850500"));
    }

    // Random documents from the phrases the repair reacts to, long enough to reach past the
    // VPORT window, against the plain steps over a line list.
    void matchesTheLineListFormOnRandomPairs()
    {
        // Each entry holds one or more pairs the repair reacts to, some with a leading blank,
        // another letter case or a non-digit code. The nullptr entry stands for the run of empty
        // lines built below.
        static const char *const phrases[] = {"0\nSECTION\n2\nHEADER\n",
                                              "0\nSECTION\n2\nENTITIES\n",
                                              "0\nSECTION\n2\nBLOCKS\n",
                                              "0\nSECTION\n2\nTABLES\n",
                                              "0\nSECTION\n",
                                              "0\nENDSEC\n",
                                              "0\nTABLE\n2\nVPORT\n",
                                              "0\nTABLE\n2\nLAYER\n",
                                              "0\nENDTAB\n",
                                              "0\nVPORT\n",
                                              "2\n*Active\n",
                                              "2\n*ACTIVE\n",
                                              "0\nVIEWPORT\n",
                                              "0\nPOLYLINE\n",
                                              "0\nVERTEX\n",
                                              "0\nSEQEND\n",
                                              "0\nBLOCK\n",
                                              "0\nENDBLK\n",
                                              "0\nLINE\n",
                                              "67\n1\n",
                                              "9\n$EXTMIN\n",
                                              "9\n$EXTMAX\n",
                                              "9\n$LIMMIN\n",
                                              "9\n$LIMMAX\n",
                                              "9\n$ACADVER\n",
                                              "10\n32.85\n",
                                              " 20\n39.9005\n",
                                              "11\n32.8507\n",
                                              "21\n39.9\n",
                                              "10\n100\n",
                                              "20\n-250.75\n",
                                              "10\nnan\n",
                                              "20\nInfinity\n",
                                              "12\n1\n",
                                              "22\n2\n",
                                              "40\n3\n",
                                              "45\n4\n",
                                              "30\nnan\n",
                                              "31\n-NaN\n",
                                              "37\n 5\n",
                                              "1O\n32.85\n",
                                              "\n\n",
                                              "2\nENTITIES\n",
                                              "0\nEOF\n",
                                              "1000\nx\n1000\nx\n1000\nx\n",
                                              nullptr};
        std::mt19937 random(11);
        for (int document = 0; document < 3000; ++document) {
            std::string text;
            const int count = int(random() % 300);
            // One document in four uses LF line ends; the rest get a CR before every LF.
            const bool lf = random() % 4 == 0;
            for (int phrase = 0; phrase < count; ++phrase) {
                const char *chosen = phrases[random() % std::size(phrases)];
                // A long run of other pairs takes an entry up to the edge of the VPORT window.
                const std::string run = std::string(random() % 2 ? 190 : 196, '\n');
                for (const char *c = chosen ? chosen : run.c_str(); *c; ++c) {
                    if (*c == '\n' && !lf)
                        text += '\r';
                    text += *c;
                }
            }
            // One document in five ends in a line with no line end.
            if (random() % 5 == 0)
                text += "tail";
            const DxfRepairResult result = DxfRepairer::repair(text);
            const DxfRepairResult reference = repairLineByLine(text);
            // QFAIL names the document number instead of printing two long byte strings.
            if (result.bytes != reference.bytes)
                QFAIL(qPrintable(QStringLiteral("random document %1 differs").arg(document)));
            QCOMPARE(result.nanFixed, reference.nanFixed);
            QCOMPARE(result.coordsTransformed, reference.coordsTransformed);
        }
    }

    // The two streaming passes against the plain steps over a line list, on the fixtures and
    // on generated land-registry files, whole and streamed.
    void matchesTheLineListForm_data()
    {
        QTest::addColumn<QByteArray>("input");
        for (const char *name : {"geographic", "metric", "unclosed-header", "odd-lines"})
            QTest::addRow("%s", name)
                << readFixture(QString::fromLatin1(name) + QStringLiteral(".dxf"));
        DxfGeneratorOptions options;
        options.targetBytes = 1500000;
        QTest::addRow("generated, CR LF")
            << QByteArray::fromStdString(generateLandRegistryDxf(options));
        options.crlf = false;
        options.seed = 2;
        QTest::addRow("generated, LF")
            << QByteArray::fromStdString(generateLandRegistryDxf(options));
    }
    void matchesTheLineListForm()
    {
        QFETCH(QByteArray, input);
        const DxfRepairResult result = DxfRepairer::repair(viewOf(input));
        const DxfRepairResult reference = repairLineByLine(viewOf(input));
        // QVERIFY rather than QCOMPARE keeps megabyte strings out of a failure message.
        QVERIFY(result.bytes == reference.bytes);
        QCOMPARE(result.nanFixed, reference.nanFixed);
        QCOMPARE(result.coordsTransformed, reference.coordsTransformed);
        QCOMPARE(result.transform.projected, reference.transform.projected);

        std::string streamed;
        int pieces = 0;
        const DxfRepairResult streamedResult =
            DxfRepairer::repair(viewOf(input), [&](std::string_view piece) {
                streamed += piece;
                ++pieces;
            });
        QVERIFY(streamed == result.bytes);
        QVERIFY(streamedResult.bytes.empty());
        QCOMPARE(streamedResult.nanFixed, result.nanFixed);
        // At least one piece per full MiB of output: 3,200,000 bytes shifted right by 20 gives 3.
        QVERIFY(pieces >= int(result.bytes.size() >> 20));
    }
};

QTEST_GUILESS_MAIN(TestDxfRepairer)
#include "tst_dxfrepairer.moc"
