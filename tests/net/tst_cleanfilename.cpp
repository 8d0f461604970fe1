// Cleaning file names: the name a download arrived under, before the repair decision, the
// free-name rule and the file system see it, and the pieces of a parcel's file name.
#include <cleanfilename.h>

#include <QTest>

using namespace Qt::StringLiterals;

// Tests `cleanFileName` for a whole file name (the default) and for a piece built into a parcel's
// file name (`FileNamePart::Piece`).
class TestCleanFileName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::addRow("plain") << u"parsel 123.dxf"_s << u"parsel 123.dxf"_s;
        QTest::addRow("Turkish letters stay") << u"çiftçi ağı.geojson"_s << u"çiftçi ağı.geojson"_s;
        // NUL does not cut the name short. Like every other control, it becomes one "_", so the
        // text after it, including the real ".pdf", is kept and visible.
        QTest::addRow("NUL before the real extension")
            << u"parsel.dxf"_s + QChar(0) + u".pdf"_s << u"parsel.dxf_.pdf"_s;
        QTest::addRow("NUL at the end") << u"parsel.dxf"_s + QChar(0) << u"parsel.dxf_"_s;
        QTest::addRow("line breaks and tab") << u"a\r\nb\tc.kml"_s << u"a__b_c.kml"_s;
        // DEL (0x7F) and C1 controls (0x85, 0x9B) are each replaced by one "_", the same as C0
        // controls. An unpaired surrogate is replaced too, but a valid surrogate pair such as an
        // emoji is kept.
        QTest::addRow("DEL and C1 controls")
            << u"a"_s + QChar(0x7F) + QChar(0x85) + QChar(0x9B) + u".pdf"_s << u"a___.pdf"_s;
        QTest::addRow("unpaired surrogate") << u"a"_s + QChar(0xD800) + u".pdf"_s << u"a_.pdf"_s;
        QTest::addRow("paired surrogates stay") << u"harita 🗺.pdf"_s << u"harita 🗺.pdf"_s;
        QTest::addRow("colon at the start") << u":parsel.dxf"_s << u"_parsel.dxf"_s;
        QTest::addRow("colon naming a stream") << u"parsel.dxf:gizli"_s << u"parsel.dxf_gizli"_s;
        // Only the text after the last "/" or "\" is kept, whichever separator it is. A name
        // ending in a separator therefore keeps nothing and falls back to the default name.
        QTest::addRow("folder parts, forward") << u"../../etc/x.pdf"_s << u"x.pdf"_s;
        QTest::addRow("folder parts, back") << u"..\\..\\Windows\\x.dxf"_s << u"x.dxf"_s;
        QTest::addRow("mixed separators") << u"a\\b/c\\d.pdf"_s << u"d.pdf"_s;
        // Trailing dots and blanks are stripped, but leading blanks stay. Names left empty or made
        // only of dots and blanks get the default name; ".hidden" is kept.
        QTest::addRow("trailing dots and blanks") << u"parsel.dxf. . "_s << u"parsel.dxf"_s;
        QTest::addRow("leading blanks stay") << u"  parsel.dxf"_s << u"  parsel.dxf"_s;
        QTest::addRow("dot") << u"."_s << u"zemvista.dxf"_s;
        QTest::addRow("dot-dot") << u".."_s << u"zemvista.dxf"_s;
        QTest::addRow("blanks and dots only") << u" . . "_s << u"zemvista.dxf"_s;
        QTest::addRow("empty") << QString() << u"zemvista.dxf"_s;
        QTest::addRow("ending in a folder part") << u"parsel/"_s << u"zemvista.dxf"_s;
        QTest::addRow("hidden name") << u".hidden"_s << u".hidden"_s;
        // A reserved device name gets a leading "_". The name is matched without letter case, on
        // the part before the first dot with trailing blanks ignored ("NUL .txt"); superscript
        // digits (COM¹) and CONOUT$ count as reserved.
        QTest::addRow("CON") << u"CON"_s << u"_CON"_s;
        QTest::addRow("con.dxf in lower case") << u"con.dxf"_s << u"_con.dxf"_s;
        QTest::addRow("NUL with blank before its extension") << u"NUL .txt"_s << u"_NUL .txt"_s;
        QTest::addRow("COM1 with two extensions") << u"COM1.tar.gz"_s << u"_COM1.tar.gz"_s;
        QTest::addRow("LPT9") << u"lpt9.pdf"_s << u"_lpt9.pdf"_s;
        QTest::addRow("COM superscript one") << u"COM¹.kml"_s << u"_COM¹.kml"_s;
        QTest::addRow("CONOUT$") << u"conout$"_s << u"_conout$"_s;
        // "aux..." loses its trailing dots before the reserved check runs, giving "_aux".
        // "CONSOLE" and "COM10" are not exact matches, so they stay.
        QTest::addRow("reserved after trailing dots go") << u"aux..."_s << u"_aux"_s;
        QTest::addRow("only a reserved-looking start") << u"CONSOLE.dxf"_s << u"CONSOLE.dxf"_s;
        QTest::addRow("COM10 is free") << u"COM10.pdf"_s << u"COM10.pdf"_s;
        QTest::addRow("nullable") << u"nullable.txt"_s << u"nullable.txt"_s;

        // The rows assume a limit of 200 UTF-8 bytes: 196 letters plus ".dxf". The name is
        // shortened before its extension, so the extension survives.
        const QString longBase(300, u'a');
        QTest::addRow("long name keeps its extension")
            << longBase + u".dxf"_s << QString(196, u'a') + u".dxf"_s;
        // Two bytes each in UTF-8: cut between letters, not inside one.
        QTest::addRow("long two-byte name")
            << QString(150, u'ş') + u".dxf"_s << QString(98, u'ş') + u".dxf"_s;
        // An extension too long to keep is cut like any other text: "a." + 198 letters is 200
        // bytes.
        QTest::addRow("long name, extension too long to keep")
            << u"a."_s + QString(300, u'b') << u"a."_s + QString(198, u'b');
        // Cutting "aaa…     x" to fit leaves 195 letters and one blank. That blank is then
        // stripped as trailing, giving 195 + ".pdf" = 199 bytes.
        QTest::addRow("cut lands before blanks")
            << QString(195, u'a') + u"     x.pdf"_s << QString(195, u'a') + u".pdf"_s;
        QTest::addRow("exactly the longest")
            << QString(196, u'a') + u".dxf"_s << QString(196, u'a') + u".dxf"_s;
    }

    void cleanFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The global function is qualified because this slot has the same name.
        const QString clean = ::cleanFileName(name);
        QCOMPARE(clean, expected);
        // The byte bound is checked for every row, not only the long ones.
        QVERIFY(clean.toUtf8().size() <= maxFileNameUtf8Bytes);
        // Clean names stay as they are.
        QCOMPARE(::cleanFileName(clean), clean);
    }

    // The same inputs as a whole name and as a piece of a parcel's file name: the two differ
    // (a piece keeps its folder separators as "_" and its length, a whole name loses its folder
    // parts), and names already built must not change.
    void wholeNameAndPiece_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("piece");

        // The fallback a whole name gets when nothing usable is left.
        const QString defaultName = u"zemvista.dxf"_s;
        QTest::addRow("digits") << u"202"_s << u"202"_s << u"202"_s;
        QTest::addRow("Turkish letters")
            << u"İĞÜŞÖÇ ığüşöç"_s << u"İĞÜŞÖÇ ığüşöç"_s << u"İĞÜŞÖÇ ığüşöç"_s;
        // A whole name keeps only the last folder part; a piece turns each separator into "_"
        // instead.
        QTest::addRow("slash") << u"12/3"_s << u"3"_s << u"12_3"_s;
        QTest::addRow("backslash") << u"12\\3"_s << u"3"_s << u"12_3"_s;
        QTest::addRow("climbing out") << u"../x"_s << u"x"_s << u".._x"_s;
        QTest::addRow("ending in a slash") << u"7/"_s << defaultName << u"7_"_s;
        QTest::addRow("colon") << u"a:b"_s << u"a_b"_s << u"a_b"_s;
        // Characters Windows refuses are kept in a whole name but become "_" in a piece.
        QTest::addRow("refused by Windows")
            << u"a*b?c\"d<e>f|g"_s << u"a*b?c\"d<e>f|g"_s << u"a_b_c_d_e_f_g"_s;
        QTest::addRow("inner blank") << u"12 A"_s << u"12 A"_s << u"12 A"_s;
        // A piece keeps outer blanks, a trailing dot, "." and "..", an empty name and reserved
        // names. Trimming, the default name and the reserved-name prefix apply only to whole
        // names.
        QTest::addRow("outer blanks") << u" 12 "_s << u" 12"_s << u" 12 "_s;
        QTest::addRow("trailing dot") << u"12."_s << u"12"_s << u"12."_s;
        QTest::addRow("dot") << u"."_s << defaultName << u"."_s;
        QTest::addRow("dot-dot") << u".."_s << defaultName << u".."_s;
        QTest::addRow("empty") << QString() << defaultName << QString();
        QTest::addRow("reserved on Windows") << u"CON"_s << u"_CON"_s << u"CON"_s;
        // Controls become "_" in both modes. An unpaired surrogate is replaced only in a whole
        // name (next row).
        QTest::addRow("controls") << u"a"_s + QChar(0) + u"b\t"_s + QChar(0x85) << u"a_b__"_s
                                  << u"a_b__"_s;
        QTest::addRow("unpaired surrogate")
            << u"a"_s + QChar(0xD800) << u"a_"_s << u"a"_s + QChar(0xD800);
        QTest::addRow("paired surrogates") << u"a🗺"_s << u"a🗺"_s << u"a🗺"_s;
        // A piece has no length limit. A whole name without an extension is cut on letter bounds:
        // 100 × 2 bytes of "ş" = 200.
        QTest::addRow("very long")
            << QString(300, u'a') + u".dxf"_s << QString(196, u'a') + u".dxf"_s
            << QString(300, u'a') + u".dxf"_s;
        QTest::addRow("very long, Turkish")
            << QString(150, u'ş') << QString(100, u'ş') << QString(150, u'ş');
    }

    void wholeNameAndPiece()
    {
        QFETCH(QString, name);
        QFETCH(QString, whole);
        QFETCH(QString, piece);
        QCOMPARE(::cleanFileName(name), whole);
        QCOMPARE(::cleanFileName(name, FileNamePart::Piece), piece);
    }
};

QTEST_APPLESS_MAIN(TestCleanFileName)
#include "tst_cleanfilename.moc"
