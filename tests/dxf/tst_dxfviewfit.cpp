/*
 * Checks the passes that fit a DXF view to a fixed extent. DxfView::of turns bounds into a centre
 * and a height. updateHeaderExtents writes $EXTMIN, $EXTMAX, $LIMMIN and $LIMMAX.
 * updateActiveVport patches the *Active VPORT entry, and updateViewports patches VIEWPORT
 * entities. Each scan test parses input into lines, runs one pass in place and writes the lines
 * back, so expected text shows both the patched values and every untouched line as it was. Unless
 * a test passes its own bounds, all share the extent below.
 */
#include "dxflines.h"
#include "dxftext.h"
#include "dxfviewfit.h"

#include <QTest>

namespace {

// Numbers that show in the output: centre (10.0, 10.250000), view height 73.200000.
constexpr DxfBounds bounds{-10.5, -20.25, 30.5, 40.75};

using Scan = void (*)(std::vector<DxfLine> &, const DxfBounds &);

// Lines the pass does not touch come back byte for byte, so any stray change shows in the
// comparison.
QByteArray scanned(Scan scan, const QByteArray &input, const DxfBounds &b = bounds)
{
    std::vector<DxfLine> lines = readDxfLines(viewOf(input));
    scan(lines, b);
    return QByteArray::fromStdString(writeDxfLines(lines));
}

}  // namespace

class TestDxfViewFit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For 0..0.5 by 0..0.25, 1.2 times either span is at most 0.6, yet the height is 1.0, so a
    // small or empty extent is held to a view height of 1.
    void viewOfBounds()
    {
        const DxfView view = DxfView::of(bounds);
        QCOMPARE(view.centreX, 10.0);
        QCOMPARE(view.centreY, 10.25);
        QCOMPARE(view.height, 1.2 * 61);
        const DxfView none = DxfView::of(DxfBounds{});
        QCOMPARE(none.centreX, 0.0);
        QCOMPARE(none.centreY, 0.0);
        QCOMPARE(none.height, 1.0);
        QCOMPARE(DxfView::of(DxfBounds{0, 0, 0.5, 0.25}).height, 1.0);
    }

    // After a variable's 9 pair, the pass looks at no more than four pairs and stops early at a 0
    // or 9 pair. It rewrites only codes 10 and 20, wherever the name appears. Missing variables
    // are added only before the ENDSEC that closes HEADER, the extents with a 30|0.0 line and the
    // limits without one.
    void headerExtents_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // Four names cost 28 lines: each extent is a name plus three pairs (8 lines), and each
        // limit is a name plus two pairs (6 lines).
        QTest::addRow("all four missing: 28 lines before ENDSEC")
            << dxfText("0|SECTION\n2|HEADER\n9|$ACADVER\n1|AC1015\n0|ENDSEC\n0|EOF")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$ACADVER\n1|AC1015\n"
                   "9|$EXTMIN\n10|-10.500000\n20|-20.250000\n30|0.0\n"
                   "9|$EXTMAX\n10|30.500000\n20|40.750000\n30|0.0\n"
                   "9|$LIMMIN\n10|-10.500000\n20|-20.250000\n"
                   "9|$LIMMAX\n10|30.500000\n20|40.750000\n"
                   "0|ENDSEC\n0|EOF");
        // Indentation and 30|nan are kept because only the 10 and 20 values are replaced; the
        // inserted limits start unindented.
        QTest::addRow("extents present: limits inserted, extents rewritten")
            << dxfText(
                   "  0|SECTION\n  2|HEADER\n  9|$EXTMIN\n 10|32.85\n 20|39.9\n 30|nan\n"
                   "  9|$EXTMAX\n 10|32.851\n 20|39.901\n  0|ENDSEC")
            << dxfText(
                   "  0|SECTION\n  2|HEADER\n  9|$EXTMIN\n 10|-10.500000\n 20|-20.250000\n"
                   " 30|nan\n  9|$EXTMAX\n 10|30.500000\n 20|40.750000\n"
                   "9|$LIMMIN\n10|-10.500000\n20|-20.250000\n"
                   "9|$LIMMAX\n10|30.500000\n20|40.750000\n  0|ENDSEC");
        QTest::addRow("all four present: nothing inserted")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$LIMMAX\n10|1\n20|1\n9|$LIMMIN\n10|0\n20|0\n"
                   "9|$EXTMAX\n10|1\n20|1\n9|$EXTMIN\n10|0\n20|0\n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$LIMMAX\n10|30.500000\n20|40.750000\n"
                   "9|$LIMMIN\n10|-10.500000\n20|-20.250000\n9|$EXTMAX\n10|30.500000\n"
                   "20|40.750000\n9|$EXTMIN\n10|-10.500000\n20|-20.250000\n0|ENDSEC");
        // A name with no point still blocks insertion, and the 70|1 after $EXTMAX stays.
        QTest::addRow("a name without a point counts as found")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$EXTMIN\n9|$EXTMAX\n70|1\n9|$LIMMIN\n"
                   "9|$LIMMAX\n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$EXTMIN\n9|$EXTMAX\n70|1\n9|$LIMMIN\n"
                   "9|$LIMMAX\n0|ENDSEC");
        // No SECTION, so nothing is inserted. Of the four pairs after $EXTMIN, only 10|1 is a code
        // 10 (1O is not), and 20|2 is the fifth pair, so it stays.
        QTest::addRow("the look ends after four pairs")
            << dxfText("9|$EXTMIN\n1|a\n10|1\n1O|b\n1|c\n20|2\n9|$LIMMIN\n9|$LIMMAX\n9|$EXTMAX")
            << dxfText(
                   "9|$EXTMIN\n1|a\n10|-10.500000\n1O|b\n1|c\n20|2\n9|$LIMMIN\n9|$LIMMAX\n"
                   "9|$EXTMAX");
        QTest::addRow("the look ends at a 0 or 9 pair")
            << dxfText("9|$EXTMAX\n0|X\n10|1\n9|$EXTMIN\n9|$OTHER\n20|2\n9|$LIMMIN\n9|$LIMMAX")
            << dxfText("9|$EXTMAX\n0|X\n10|1\n9|$EXTMIN\n9|$OTHER\n20|2\n9|$LIMMIN\n9|$LIMMAX");
        // Both $EXTMIN entries are rewritten, ' 10 ' keeps its spaces, and $LIMMAX is patched even
        // inside ENTITIES; without a HEADER, nothing is inserted.
        QTest::addRow("every occurrence, anywhere")
            << dxfText(
                   "9|$EXTMIN\n10|1\n9|$EXTMIN\n 10 |2\n0|SECTION\n2|ENTITIES\n0|TEXT\n"
                   "9|$LIMMAX\n20|3")
            << dxfText(
                   "9|$EXTMIN\n10|-10.500000\n9|$EXTMIN\n 10 |-10.500000\n0|SECTION\n"
                   "2|ENTITIES\n0|TEXT\n9|$LIMMAX\n20|40.750000");
        QTest::addRow("no HEADER section: nothing inserted")
            << dxfText("0|SECTION\n2|ENTITIES\n0|LINE\n0|ENDSEC\n0|EOF")
            << dxfText("0|SECTION\n2|ENTITIES\n0|LINE\n0|ENDSEC\n0|EOF");
        QTest::addRow("HEADER after another section")
            << dxfText(
                   "0|SECTION\n2|CLASSES\n0|ENDSEC\n0|SECTION\n2|HEADER\n9|$EXTMIN\n"
                   "9|$EXTMAX\n9|$LIMMIN\n0|ENDSEC")
            << dxfText(
                   "0|SECTION\n2|CLASSES\n0|ENDSEC\n0|SECTION\n2|HEADER\n9|$EXTMIN\n"
                   "9|$EXTMAX\n9|$LIMMIN\n9|$LIMMAX\n10|30.500000\n20|40.750000\n0|ENDSEC");
        // A HEADER that the next section follows before its own ENDSEC has no place for the
        // variables: an insertion at the later ENDSEC would put them into ENTITIES.
        QTest::addRow("HEADER not closed by its own ENDSEC")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$ACADVER\n1|AC1015\n0|SECTION\n2|ENTITIES\n"
                   "0|LINE\n0|ENDSEC\n0|EOF")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$ACADVER\n1|AC1015\n0|SECTION\n2|ENTITIES\n"
                   "0|LINE\n0|ENDSEC\n0|EOF");
        QTest::addRow("HEADER without ENDSEC")
            << dxfText("0|SECTION\n2|HEADER\n9|$ACADVER\n1|AC1015\n0|EOF")
            << dxfText("0|SECTION\n2|HEADER\n9|$ACADVER\n1|AC1015\n0|EOF");
        // A trailing line with no partner stays after the inserted block and ENDSEC.
        QTest::addRow("odd last line stays last")
            << dxfText("0|SECTION\n2|HEADER\n0|ENDSEC\ntail")
            << dxfText(
                   "0|SECTION\n2|HEADER\n9|$EXTMIN\n10|-10.500000\n20|-20.250000\n30|0.0\n"
                   "9|$EXTMAX\n10|30.500000\n20|40.750000\n30|0.0\n9|$LIMMIN\n10|-10.500000\n"
                   "20|-20.250000\n9|$LIMMAX\n10|30.500000\n20|40.750000\n0|ENDSEC\ntail");
    }
    void headerExtents()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(scanned(updateHeaderExtents, input), expected);
    }

    // Zero bounds print as 0.0, and a viewport height becomes 1.0. Only $LIMMIN is missing, so it
    // alone lands before ENDSEC.
    void zeroBoundsAreWrittenWithOneDecimal()
    {
        QCOMPARE(scanned(updateHeaderExtents,
                         dxfText("0|SECTION\n2|HEADER\n9|$EXTMIN\n9|$EXTMAX\n"
                                 "9|$LIMMAX\n0|ENDSEC"),
                         DxfBounds{}),
                 dxfText("0|SECTION\n2|HEADER\n9|$EXTMIN\n9|$EXTMAX\n9|$LIMMAX\n9|$LIMMIN\n"
                         "10|0.0\n20|0.0\n0|ENDSEC"));
        QCOMPARE(scanned(updateViewports, dxfText("0|VIEWPORT\n12|5\n22|5\n45|5"), DxfBounds{}),
                 dxfText("0|VIEWPORT\n12|0.0\n22|0.0\n45|1.0"));
    }

    // A VPORT table is recognised only when 2|VPORT directly follows 0|TABLE, and it ends at
    // 0|ENDTAB. In entries named exactly *Active (trimmed, case-sensitive), codes 12, 22 and 40
    // get centre X, centre Y and height; 10, 11 and 41 stay.
    void activeVport_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("*Active entry")
            << dxfText(
                   "0|TABLE\n2|VPORT\n70|1\n0|VPORT\n2|*Active\n10|0\n20|0\n11|1\n21|1\n"
                   "12|32.85\n22|39.9\n40|0.001\n41|1.5\n0|ENDTAB")
            << dxfText(
                   "0|TABLE\n2|VPORT\n70|1\n0|VPORT\n2|*Active\n10|0\n20|0\n11|1\n21|1\n"
                   "12|10.0\n22|10.250000\n40|73.200000\n41|1.5\n0|ENDTAB");
        QTest::addRow("*ACTIVE is another name")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n2|*ACTIVE\n12|1\n22|1\n40|1\n0|ENDTAB")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n2|*ACTIVE\n12|1\n22|1\n40|1\n0|ENDTAB");
        // Every *Active entry is patched, each only in the codes it holds.
        QTest::addRow("several *Active entries")
            << dxfText(
                   "0|TABLE\n2|VPORT\n0|VPORT\n2|*Active\n12|1\n0|VPORT\n2|Other\n12|1\n"
                   "0|VPORT\n2|*Active\n22|1\n0|ENDTAB")
            << dxfText(
                   "0|TABLE\n2|VPORT\n0|VPORT\n2|*Active\n12|10.0\n0|VPORT\n2|Other\n12|1\n"
                   "0|VPORT\n2|*Active\n22|10.250000\n0|ENDTAB");
        // A value before the name is patched as well, and the padded name is kept as written.
        QTest::addRow("values before the name are patched too")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n12|1\n 2 |  *Active \n40|1\n0|ENDTAB")
            << dxfText(
                   "0|TABLE\n2|VPORT\n0|VPORT\n12|10.0\n 2 |  *Active \n40|73.200000\n"
                   "0|ENDTAB");
        // The 12 before 0|XDATA is patched but the 12 after it is not, though *Active follows
        // XDATA.
        QTest::addRow("the patch ends at the next 0 pair")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n12|1\n0|XDATA\n2|*Active\n12|2\n0|ENDTAB")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n12|10.0\n0|XDATA\n2|*Active\n12|2\n0|ENDTAB");
        QTest::addRow("another table")
            << dxfText("0|TABLE\n2|LAYER\n0|VPORT\n2|*Active\n12|1\n0|ENDTAB")
            << dxfText("0|TABLE\n2|LAYER\n0|VPORT\n2|*Active\n12|1\n0|ENDTAB");
        QTest::addRow("table name not right after TABLE")
            << dxfText("0|TABLE\n5|8\n2|VPORT\n0|VPORT\n2|*Active\n12|1\n0|ENDTAB")
            << dxfText("0|TABLE\n5|8\n2|VPORT\n0|VPORT\n2|*Active\n12|1\n0|ENDTAB");
        // After ENDTAB the table is closed, so nothing is patched.
        QTest::addRow("after ENDTAB")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n0|ENDTAB\n2|*Active\n12|1")
            << dxfText("0|TABLE\n2|VPORT\n0|VPORT\n0|ENDTAB\n2|*Active\n12|1");
        QTest::addRow("TABLE as the last pair")
            << dxfText("0|VPORT\n2|*Active\n0|TABLE") << dxfText("0|VPORT\n2|*Active\n0|TABLE");
    }
    void activeVport()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(scanned(updateActiveVport, input), expected);
    }

    void activeVportWindow()
    {
        // The entry starts at line 4; line 4 + 198 is the last one patched.
        QByteArray filler;
        // Filler fills indices 8 to 201, so 22|1 sits at index 202 and is patched, while 12|1 at
        // 204 is not.
        for (int pair = 0; pair < 97; ++pair) filler += "1000|x\n";
        const QByteArray head = "0|TABLE\n2|VPORT\n0|VPORT\n2|*Active\n" + filler;
        QCOMPARE(scanned(updateActiveVport, dxfText(head + "22|1\n12|1\n0|ENDTAB")),
                 dxfText(head + "22|10.250000\n12|1\n0|ENDTAB"));
    }

    // Each 0|VIEWPORT, in any section, has codes 12, 22 and 45 set to centre X, centre Y and
    // height until the next 0 pair or the end; other codes stay.
    void viewports_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("three in a row, then a LINE")
            << dxfText(
                   "0|VIEWPORT\n10|148.5\n20|105\n40|297\n41|210\n12|1\n22|1\n45|1\n"
                   "0|VIEWPORT\n12|2\n0|VIEWPORT\n45|3\n0|LINE\n12|4\n22|4\n45|4")
            << dxfText(
                   "0|VIEWPORT\n10|148.5\n20|105\n40|297\n41|210\n12|10.0\n22|10.250000\n"
                   "45|73.200000\n0|VIEWPORT\n12|10.0\n0|VIEWPORT\n45|73.200000\n0|LINE\n"
                   "12|4\n22|4\n45|4");
        // Neither the paper-space flag 67|1 nor BLOCKS stops the patch, but ENDSEC does.
        QTest::addRow("last before ENDSEC, in paper space, in BLOCKS")
            << dxfText("0|SECTION\n2|BLOCKS\n0|BLOCK\n0|VIEWPORT\n67|1\n12|1\n0|ENDSEC\n12|1")
            << dxfText("0|SECTION\n2|BLOCKS\n0|BLOCK\n0|VIEWPORT\n67|1\n12|10.0\n0|ENDSEC\n12|1");
        // With no closing pair the patch runs to the end, and the lone final '22' is not taken as
        // a pair.
        QTest::addRow("last in a file without ENDSEC")
            << dxfText("0|VIEWPORT\n 12 |1\n1O|1\n22|1\n22")
            << dxfText("0|VIEWPORT\n 12 |10.0\n1O|1\n22|10.250000\n22");
        // ' VIEWPORT ' matches after trimming but 'Viewport' does not.
        QTest::addRow("VIEWPORT is compared trimmed, with case")
            << dxfText("0| VIEWPORT \n12|1\n0|Viewport\n12|1")
            << dxfText("0| VIEWPORT \n12|10.0\n0|Viewport\n12|1");
    }
    void viewports()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(scanned(updateViewports, input), expected);
    }
};

QTEST_APPLESS_MAIN(TestDxfViewFit)
#include "tst_dxfviewfit.moc"
