/*
 * Checks the line layer of the DXF code: readDxfLines splits bytes into lines, writeDxfLines joins
 * them, groupCodeOf reads an integer group code, isNanText spots NaN values and trimDxf strips DXF
 * white space. The reader takes CR, LF and CR LF each as one terminator, keeps every other byte,
 * keeps empty lines between terminators, and adds no line after a final terminator. The writer
 * ends each line with CR LF. A DxfLine either views its source bytes or, made by owning, holds its
 * own copy that outlives the source.
 */
#include "dxflines.h"

#include <QTest>

#include <climits>
#include <optional>

namespace {

// Copies each line's view into a QByteArray so whole lists can be compared and printed by
// QCOMPARE.
QList<QByteArray> viewsOf(const std::vector<DxfLine> &lines)
{
    QList<QByteArray> views;
    for (const DxfLine &line : lines)
        views.append(QByteArray(line.view().data(), qsizetype(line.view().size())));
    return views;
}

}  // namespace

class TestDxfLines final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::addRow("empty") << QByteArray() << L{};
        QTest::addRow("LF") << QByteArray("0\nSECTION\n") << L{"0", "SECTION"};
        QTest::addRow("CR") << QByteArray("0\rSECTION\r") << L{"0", "SECTION"};
        QTest::addRow("CR LF") << QByteArray("0\r\nSECTION\r\n") << L{"0", "SECTION"};
        QTest::addRow("no final terminator") << QByteArray("0\nSECTION") << L{"0", "SECTION"};
        // Two terminators in a row leave an empty line between them.
        QTest::addRow("LF LF") << QByteArray("A\n\nB") << L{"A", "", "B"};
        // CR then CR LF is two terminators: the CR LF pair counts once, but the first CR stands
        // alone.
        QTest::addRow("CR CR LF") << QByteArray("A\r\r\nB") << L{"A", "", "B"};
        // LF then CR is two terminators, unlike CR then LF.
        QTest::addRow("LF CR") << QByteArray("A\n\rB") << L{"A", "", "B"};
        // A lone terminator gives one empty line, not two.
        QTest::addRow("lone terminator") << QByteArray("\n") << L{""};
        QTest::addRow("two empty lines") << QByteArray("\r\n\r\n") << L{"", ""};
        QTest::addRow("odd line count") << QByteArray("0\nSECTION\n2") << L{"0", "SECTION", "2"};
        QTest::addRow("mixed") << QByteArray("a\r\nb\nc\rd") << L{"a", "b", "c", "d"};
        // The reader trims nothing: blanks, tabs and 0xA0 stay.
        QTest::addRow("blanks stay") << QByteArray("  0 \n\tx\xa0\n") << L{"  0 ", "\tx\xa0"};
    }
    void readsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(viewsOf(readDxfLines(std::string_view(bytes.constData(), bytes.size()))), lines);
    }

    void writesLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("bytes");
        using L = QList<QByteArray>;
        // An empty list still writes one CR LF.
        QTest::addRow("empty list") << L{} << QByteArray("\r\n");
        QTest::addRow("one line") << L{"EOF"} << QByteArray("EOF\r\n");
        QTest::addRow("pair") << L{"0", "SECTION"} << QByteArray("0\r\nSECTION\r\n");
        QTest::addRow("empty lines") << L{"", ""} << QByteArray("\r\n\r\n");
        QTest::addRow("odd count") << L{"0", "EOF", "x"} << QByteArray("0\r\nEOF\r\nx\r\n");
    }
    void writesLines()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, bytes);
        std::vector<DxfLine> list;
        for (const QByteArray &line : lines)
            list.emplace_back(std::string_view(line.constData(), line.size()));
        QCOMPARE(QByteArray::fromStdString(writeDxfLines(list)), bytes);
    }

    void keepsEveryByte()
    {
        // Every byte but CR and LF, UTF-8 names and stray bytes alike, comes back unchanged.
        QByteArray line;
        // All 254 byte values other than CR and LF go into one line.
        for (int byte = 0; byte < 256; ++byte) {
            if (byte != '\r' && byte != '\n')
                line.append(char(byte));
        }
        const QByteArray utf8 = QStringLiteral("Ada 101 Parsel 7 İşlğ ŞERİT").toUtf8();
        const QByteArray input = line + "\n" + utf8;
        const std::vector<DxfLine> lines =
            readDxfLines(std::string_view(input.constData(), input.size()));
        // Exactly two lines: nothing but CR or LF splits, and the unterminated last line still
        // counts.
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(QByteArray::fromStdString(writeDxfLines(lines)), line + "\r\n" + utf8 + "\r\n");
    }

    void crLinesReadLikeCrLfLines()
    {
        const QByteArray crlf = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
        QByteArray cr = crlf;
        // Replacing every CR LF with a lone CR must give the same lines.
        cr.replace("\r\n", "\r");
        QCOMPARE(viewsOf(readDxfLines(std::string_view(cr.constData(), cr.size()))),
                 viewsOf(readDxfLines(std::string_view(crlf.constData(), crlf.size()))));
    }

    // The source string is overwritten and destroyed, then the originals are cleared, so the copy
    // can only read 12.5 if owning lines carry their own bytes through copies.
    void ownedLinesOutliveTheirSource()
    {
        std::vector<DxfLine> lines;
        {
            std::string text = "12.5";
            lines.push_back(DxfLine::owning(text));
            text = "overwritten";
        }
        std::vector<DxfLine> copies = lines;
        lines.clear();
        QCOMPARE(copies.front().view(), std::string_view("12.5"));
    }

    void groupCode_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("hasCode");
        QTest::addColumn<int>("code");
        QTest::addRow("plain") << QByteArray("10") << true << 10;
        QTest::addRow("right-aligned") << QByteArray(" 10") << true << 10;
        QTest::addRow("blanks around") << QByteArray("  10  ") << true << 10;
        // Leading zeros, a sign and surrounding blanks are accepted.
        QTest::addRow("leading zero") << QByteArray("010") << true << 10;
        QTest::addRow("plus sign") << QByteArray("+10") << true << 10;
        QTest::addRow("minus sign") << QByteArray("-5") << true << -5;
        QTest::addRow("zero") << QByteArray("  0") << true << 0;
        QTest::addRow("minus zero") << QByteArray("-0") << true << 0;
        // Tab, VT, FF, 0xA0, 0x85 and space are trimmed around the code.
        QTest::addRow("DXF white space") << QByteArray(
                                                "\t\x0b\x0c\xa0"
                                                "67\x85 ")
                                         << true << 67;
        // A value beyond int saturates to INT_MAX instead of failing.
        QTest::addRow("beyond int") << QByteArray("99999999999999999999") << true << INT_MAX;
        QTest::addRow("letter O") << QByteArray("1O") << false << 0;
        QTest::addRow("empty") << QByteArray("") << false << 0;
        QTest::addRow("blank") << QByteArray("   ") << false << 0;
        // Only whole decimal integers count: a point, an inner blank or a hex prefix fails.
        QTest::addRow("decimal") << QByteArray("10.0") << false << 0;
        QTest::addRow("sign only") << QByteArray("+") << false << 0;
        QTest::addRow("blank after sign") << QByteArray("- 1") << false << 0;
        QTest::addRow("inner blank") << QByteArray("1 0") << false << 0;
        QTest::addRow("hexadecimal") << QByteArray("0x10") << false << 0;
        // 0x1F is not DXF white space, so the line has no code.
        QTest::addRow("other blank") << QByteArray(
                                            "\x1f"
                                            "10")
                                     << false << 0;
    }
    void groupCode()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, hasCode);
        QFETCH(int, code);
        const std::optional<int> actual =
            groupCodeOf(std::string_view(line.constData(), line.size()));
        QCOMPARE(actual.has_value(), hasCode);
        if (hasCode)
            QCOMPARE(*actual, code);
    }

    void nanText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isNan");
        // A trimmed, case-insensitive nan with at most one sign; payload forms such as nan0 and
        // NaN(1) are refused.
        QTest::addRow("nan") << QByteArray("nan") << true;
        QTest::addRow("leading blank") << QByteArray(" nan") << true;
        QTest::addRow("NAN with blanks") << QByteArray("  NAN  ") << true;
        QTest::addRow("-NaN") << QByteArray("-NaN") << true;
        QTest::addRow("+nan") << QByteArray("+nan") << true;
        QTest::addRow("DXF white space") << QByteArray("\xa0nAn\x85") << true;
        QTest::addRow("nan0") << QByteArray("nan0") << false;
        QTest::addRow("NaN(1)") << QByteArray("NaN(1)") << false;
        QTest::addRow("n/a") << QByteArray("n/a") << false;
        QTest::addRow("nanx") << QByteArray("nanx") << false;
        QTest::addRow("two signs") << QByteArray("--nan") << false;
        QTest::addRow("inner blank") << QByteArray("na n") << false;
        QTest::addRow("empty") << QByteArray("") << false;
        QTest::addRow("number") << QByteArray("0.0") << false;
    }
    void nanText()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isNan);
        QCOMPARE(isNanText(std::string_view(line.constData(), line.size())), isNan);
    }

    void trimming_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<bool>("isSpace");
        // The bytes trimmed as DXF white space: the C white-space set plus 0x85 and 0xA0; the byte
        // values on either side of each are not trimmed.
        for (int byte : {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0})
            QTest::addRow("0x%02x", byte) << byte << true;
        for (int byte : {0x00, 0x08, 0x0e, 0x1f, 0x21, 0x84, 0x86, 0x9f, 0xa1, 0xff})
            QTest::addRow("0x%02x", byte) << byte << false;
    }
    void trimming()
    {
        QFETCH(int, byte);
        QFETCH(bool, isSpace);
        // One byte before x y and two after; the inner blank must survive, so trimming touches
        // only the ends.
        const std::string line = std::string(1, char(byte)) + "x y" + std::string(2, char(byte));
        QCOMPARE(trimDxf(line) == "x y", isSpace);
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestDxfLines)
#include "tst_dxflines.moc"
