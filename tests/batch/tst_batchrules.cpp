// The batch's input and its name matching: CSV as spreadsheets write it (quotes, both
// delimiters, UTF-8 or Windows-1254, headers in any case and spelling), the rows it gives,
// the files it refuses, and units found by names typed the way Turkish users type them.
#include <batchinput.h>
#include <unitnamematch.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the unit list in the order given and sets only id and name on each item. Order matters
// because ambiguous matches report their candidates in list order, for example ids 3 then 4.
QList<UnitItem> units(const QList<std::pair<QString, QString>> &entries)
{
    QList<UnitItem> list;
    for (const auto &[id, name] : entries) {
        UnitItem item;
        item.id = id;
        item.name = name;
        list.append(item);
    }
    return list;
}

// Flattens a row into number, il, ilce, mahalle, mahalleId, ada and parsel, joined by bars. An
// empty field leaves two bars side by side, so "2||||812|7|202" has only mahalleId, ada and parsel
// set. The number 2 is the first record after the header.
QString rowText(const BatchRow &row)
{
    return QStringList{QString::number(row.number),
                       row.il,
                       row.ilce,
                       row.mahalle,
                       row.mahalleId,
                       row.ada,
                       row.parsel}
        .join(u'|');
}

}  // namespace

// Registers Kind as a metatype so that namesMatched_data can use it as a QTest column.
Q_DECLARE_METATYPE(UnitNameMatch::Kind)

class TestBatchRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case pairs raw text with the records expected from it. A line end after the last record
    // must not add an empty record, whether the ends are CRLF, LF or a lone CR.
    void csvRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");

        QTest::addRow("plain, CRLF")
            << u"a,b\r\nc,d\r\n"_s << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
        QTest::addRow("no line end at the end")
            << u"a,b\nc,d"_s << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
        // Inside a quoted cell a doubled quote stands for one quote, so "7 ""A""" gives 7 "A". The
        // comma inside the quotes does not split the cell.
        QTest::addRow("quoted delimiter, doubled quote")
            << u"\"Kadıköy, Moda\",\"7 \"\"A\"\"\"\n"_s
            << QList<QStringList>{{u"Kadıköy, Moda"_s, u"7 \"A\""_s}};
        // A line break inside quotes stays in the cell and does not end the record, so this gives
        // two records, not three.
        QTest::addRow("line break inside quotes")
            << u"\"iki\nsatır\",x\ny,z\n"_s
            << QList<QStringList>{{u"iki\nsatır"_s, u"x"_s}, {u"y"_s, u"z"_s}};
        // A line with two delimiters gives three empty cells: there is always one more cell than
        // there are delimiters.
        QTest::addRow("empty cells")
            << u",,\n"_s << QList<QStringList>{{QString(), QString(), QString()}};
        // A quote that does not open a cell is kept as a literal character.
        QTest::addRow("quote inside an unquoted cell")
            << u"7\"A,b\n"_s << QList<QStringList>{{u"7\"A"_s, u"b"_s}};
        QTest::addRow("old Mac line ends")
            << u"a,b\rc,d\r"_s << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
    }

    void csvRecords()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        // The delimiter is passed explicitly here; detecting it is parseBatchInput's job and is
        // tested in inputRows.
        QCOMPARE(parseCsvRecords(text, u','), records);
    }

    // Raw bytes go through parseBatchInput, which must detect both the encoding and the delimiter.
    // Rows are compared in rowText form.
    void inputRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QChar>("delimiter");
        QTest::addColumn<QStringList>("rows");

        // The leading UTF-8 byte order mark must be skipped, or the first header would not be
        // recognised. There is no mahalleId column, so that field stays empty.
        QTest::addRow("header in capitals with Turkish letters, semicolons")
            << "\xEF\xBB\xBFİL;İLÇE;MAHALLE;ADA;PARSEL\r\nİzmir;Bornova;Kazımdirik;101;1\r\n"_ba
            << QChar(u';') << QStringList{u"2|İzmir|Bornova|Kazımdirik||101|1"_s};
        // Headers are found by name, in any order and case, with or without Turkish letters (Ilce,
        // Il). The unknown "Not" column is ignored.
        QTest::addRow("columns in another order, without Turkish letters, extra column")
            << "Parsel,Not,ada,Ilce,Il,Mahalle\n5,köşe,12,Çankaya,Ankara,Kızılay\n"_ba
            << QChar(u',') << QStringList{u"2|Ankara|Çankaya|Kızılay||12|5"_s};
        // "Mahalle Id", with a blank, is taken as the mahalleId column. The name columns are
        // absent, so their three fields are empty.
        QTest::addRow("mahalleId in other spellings")
            << "Mahalle Id;ada;parsel\n812;7;202\n"_ba << QChar(u';')
            << QStringList{u"2||||812|7|202"_s};
        // Each cell is trimmed, so " İzmir " becomes "İzmir" and " 3 " becomes "3". An empty
        // mahalle is allowed because mahalleId is given.
        QTest::addRow("mahalle_id beside names, cells trimmed")
            << "il,ilçe,mahalle,mahalle_id,ada,parsel\n İzmir , Bornova,,131005, 3 ,4\n"_ba
            << QChar(u',') << QStringList{u"2|İzmir|Bornova||131005|3|4"_s};
        // The bytes here are not valid UTF-8, so the file is read as Windows-1254. The expected
        // rows show the decoded names.
        QTest::addRow("Windows-1254")
            << "il;il\xE7"
               "e;mahalle;ada;parsel\n\xDDzmir;Bornova;Kaz\xFDmdirik;7;8\n"
               "\xDE"
               "anl\xFDurfa;\xC7"
               "e\xFEme;\xD0\xFCm\xFC\xFE;1;2\n"_ba
            << QChar(u';')
            << QStringList{u"2|İzmir|Bornova|Kazımdirik||7|8"_s, u"3|Şanlıurfa|Çeşme|Ğümüş||1|2"_s};
        QTest::addRow("spreadsheet's sep line, blank rows keep their numbers")
            << "sep=;\nada;parsel;mahalleId\n1;2;3\n;;\n\n4;5;6\n"_ba << QChar(u';')
            << QStringList{u"2||||3|1|2"_s, u"5||||6|4|5"_s};
        // The quoted cell spans two physical lines but is one record, so the next record is row 3
        // although it starts on the file's fourth line.
        QTest::addRow("a cell over two lines counts as one row")
            << "ada,parsel,mahalleId,not\n1,2,3,\"iki\nsatır\"\n4,5,6,\n"_ba << QChar(u',')
            << QStringList{u"2||||3|1|2"_s, u"3||||6|4|5"_s};
    }

    void inputRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QChar, delimiter);
        QFETCH(QStringList, rows);

        const BatchInput input = parseBatchInput(bytes);
        QCOMPARE(input.delimiter, delimiter);
        QStringList got;
        for (const BatchRow &row : input.rows) got.append(rowText(row));
        QCOMPARE(got, rows);
    }

    // Plain ASCII and valid multi-byte UTF-8 both count as UTF-8. A high byte followed by an ASCII
    // letter is not valid UTF-8, and that makes the file Windows-1254.
    void encodingDetected()
    {
        QCOMPARE(parseBatchInput("ada,parsel,mahalleId\n1,2,3\n").encoding, TextEncoding::Utf8);
        QCOMPARE(parseBatchInput("ada,parsel,mahalleId,il\n1,2,3,\xC4\xB0zmir\n").encoding,
                 TextEncoding::Utf8);
        QCOMPARE(parseBatchInput("ada,parsel,mahalleId,il\n1,2,3,\xDDzmir\n").encoding,
                 TextEncoding::Windows1254);
    }

    // Decodes every byte from 0x80 to 0xFF in order. Each byte must give exactly one character,
    // and U+FFFD marks the bytes the code page leaves undefined.
    void windows1254UpperHalf()
    {
        QByteArray bytes;
        // The counter is an int so that it can pass 0xFF and end the loop. A char counter would
        // wrap around instead.
        for (int b = 0x80; b <= 0xFF; ++b) bytes.append(char(b));
        QCOMPARE(
            decodeWindows1254(bytes),
            u"\u20AC\uFFFD\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\uFFFD\uFFFD\uFFFD\uFFFD\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\uFFFD\uFFFD\u0178\u00A0\u00A1\u00A2\u00A3\u00A4\u00A5\u00A6\u00A7\u00A8\u00A9\u00AA\u00AB\u00AC\u00AD\u00AE\u00AF\u00B0\u00B1\u00B2\u00B3\u00B4\u00B5\u00B6\u00B7\u00B8\u00B9\u00BA\u00BB\u00BC\u00BD\u00BE\u00BF\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u011E\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D7\u00D8\u00D9\u00DA\u00DB\u00DC\u0130\u015E\u00DF\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u011F\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F7\u00F8\u00F9\u00FA\u00FB\u00FC\u0131\u015F\u00FF"_s);
    }

    // Each message is compared word for word with the one the user sees, so any change to a
    // message's wording must be made here too.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        // An empty file is refused before any row is read.
        QTest::addRow("empty") << QByteArray()
                               << u"CSV dosyası boş ya da ilk satırında sütun adları yok."_s;
        // The file has every other column, but without parsel it is still refused.
        QTest::addRow("no parsel column")
            << "il;ilçe;mahalle;ada\nİzmir;Bornova;Erzene;1\n"_ba
            << u"CSV dosyasının ilk satırında \"ada\" ve \"parsel\" sütunları bulunamadı. İlk "
               u"satır "
               "sütun adlarını taşımalı: il, ilçe, mahalle (ya da mahalleId), ada, parsel."_s;
        // A file with only a header is still checked. Here il and mahalle are present, but without
        // ilçe and without mahalleId the row cannot be placed, so the file is refused.
        QTest::addRow("names without the district, no id")
            << "il;mahalle;ada;parsel\n"_ba
            << u"CSV dosyasında ya \"mahalleId\" sütunu ya da \"il\", \"ilçe\" ve \"mahalle\" "
               "sütunlarının üçü birden bulunmalı."_s;
        // "ilçe" and "ilce" name the same column, so the second counts as a duplicate. The message
        // quotes the later spelling as it was written.
        QTest::addRow("the same column twice") << "ilçe;ilce;il;mahalle;ada;parsel\n"_ba
                                               << u"\"ilce\" sütunu CSV dosyasında iki kez var."_s;
        // These bytes begin with the UTF-16 byte order mark, so the file is refused with advice
        // instead of being decoded.
        QTest::addRow("UTF-16")
            << "\xFF\xFEi\0l\0"_ba
            << u"CSV dosyası UTF-16 ile kaydedilmiş; UTF-8 ya da Windows-1254 (Türkçe) olarak "
               "kaydedin."_s;
    }

    // parseBatchInput must throw a BatchInputError. Returning normally fails the test, and any
    // other exception type is not caught here.
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            (void)parseBatchInput(bytes);
            QFAIL("the file was taken");
        } catch (const BatchInputError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // A cell is quoted only when it holds the given delimiter or a quote. A comma under a
    // semicolon delimiter stays bare, and quotes inside a cell are doubled before it is wrapped.
    void cellsQuotedForTheReport()
    {
        QCOMPARE(csvCell(u"tkgm-parsel-1-2-3.dxf"_s, u';'), u"tkgm-parsel-1-2-3.dxf"_s);
        QCOMPARE(csvCell(u"a; b"_s, u';'), u"\"a; b\""_s);
        QCOMPARE(csvCell(u"a, b"_s, u';'), u"a, b"_s);
        QCOMPARE(csvCell(u"\"Yok\" (Bornova)"_s, u','), u"\"\"\"Yok\"\" (Bornova)\""_s);
    }

    // For Found, ids holds the matched unit's id; for Ambiguous, it holds the candidates in list
    // order. Units 6/7 and 11/12 are pairs that differ only in Turkish letters.
    void namesMatched_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<UnitNameMatch::Kind>("kind");
        QTest::addColumn<QStringList>("ids");

        using Kind = UnitNameMatch::Kind;
        QTest::addRow("as written") << u"Çankaya"_s << Kind::Found << QStringList{u"1"_s};
        // Both case and Turkish letters are folded, so CANKAYA matches Çankaya.
        QTest::addRow("capitals without Turkish letters")
            << u"CANKAYA"_s << Kind::Found << QStringList{u"1"_s};
        QTest::addRow("other case") << u"Merkez"_s << Kind::Found << QStringList{u"2"_s};
        // Blanks are trimmed at the ends and runs of blanks inside are reduced to one, so "  çukur
        // ambar " matches "Çukur Ambar".
        QTest::addRow("blanks around and inside")
            << u"  çukur   ambar "_s << Kind::Found << QStringList{u"9"_s};
        // Dotless ı folds to i, so "kizilay" matches Kızılay.
        QTest::addRow("dotless i typed as i") << u"kizilay"_s << Kind::Found << QStringList{u"5"_s};
        QTest::addRow("dotted capital İ") << u"KIZILAY"_s << Kind::Found << QStringList{u"5"_s};
        // Two units whose names differ only in case and in İ both match, so the result is
        // Ambiguous, listing 3 then 4.
        QTest::addRow("two units of one name")
            << u"cumhuriyet"_s << Kind::Ambiguous << QStringList{u"3"_s, u"4"_s};
        // Loosely, "Çay" fits both Çay (6) and Cay (7), but the exact spelling picks 6 alone.
        QTest::addRow("exact spelling wins over the loose one")
            << u"Çay"_s << Kind::Found << QStringList{u"6"_s};
        // An exact spelling that differs only in case, with Ç kept, still beats the loose match
        // with Cay.
        QTest::addRow("capitals of the exact spelling")
            << u"ÇAY"_s << Kind::Found << QStringList{u"6"_s};
        // "SÖGÜT" spells neither Söğüt nor Sogut exactly, so only the loose match applies, and it
        // fits both.
        QTest::addRow("loose spelling of two names is ambiguous")
            << u"SÖGÜT"_s << Kind::Ambiguous << QStringList{u"11"_s, u"12"_s};
        QTest::addRow("without ö and ü") << u"inonu"_s << Kind::Found << QStringList{u"8"_s};
        // Bahçe is only the start of Bahçelievler, and a partial name gives Unknown with no
        // candidates.
        QTest::addRow("part of a name is not a match")
            << u"Bahçe"_s << Kind::Unknown << QStringList{};
        QTest::addRow("empty") << QString() << Kind::Unknown << QStringList{};
    }

    void namesMatched()
    {
        QFETCH(QString, typed);
        QFETCH(UnitNameMatch::Kind, kind);
        QFETCH(QStringList, ids);

        const QList<UnitItem> list = units({{u"1"_s, u"Çankaya"_s},
                                            {u"2"_s, u"MERKEZ"_s},
                                            {u"3"_s, u"Cumhuriyet"_s},
                                            {u"4"_s, u"CUMHURİYET"_s},
                                            {u"5"_s, u"Kızılay"_s},
                                            {u"6"_s, u"Çay"_s},
                                            {u"7"_s, u"Cay"_s},
                                            {u"8"_s, u"İnönü"_s},
                                            {u"9"_s, u"Çukur Ambar"_s},
                                            {u"10"_s, u"Bahçelievler"_s},
                                            {u"11"_s, u"Söğüt"_s},
                                            {u"12"_s, u"Sogut"_s}});
        const UnitNameMatch match = matchUnitName(list, typed);
        QCOMPARE(match.kind, kind);
        QStringList got;
        // match.unit is read only for Found. For a Found result the candidates must be empty, or
        // ids would have more than one entry.
        if (kind == UnitNameMatch::Kind::Found)
            got.append(match.unit.id);
        for (const UnitItem &unit : match.candidates) got.append(unit.id);
        QCOMPARE(got, ids);
    }
};

// Creates no application object; these tests call the parsing and matching functions directly and
// need no event loop.
QTEST_APPLESS_MAIN(TestBatchRules)
#include "tst_batchrules.moc"
