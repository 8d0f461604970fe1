// Lower-casing, name order, JSON text forms and percent-encoding.
#include "textrules.h"
#include "unititem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Data-driven QtTest cases for the text helpers. QtTest fills the rows from each _data function
// and runs the test function of the same name, without the suffix, once per row.
class TestTextRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lowerCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("dotted capital I") << u"İSTANBUL"_qs << u"istanbul"_qs;
        QTest::addRow("plain capital I") << u"IĞDIR"_qs << u"iğdir"_qs;
        QTest::addRow("dotless small i unchanged") << u"ılgaz"_qs << u"ılgaz"_qs;
        QTest::addRow("limit in capitals") << u"LİMİT"_qs << u"limit"_qs;
        QTest::addRow("Turkish capitals") << u"ÇÖŞÜĞ"_qs << u"çöşüğ"_qs;
        QTest::addRow("sigma is mapped one to one") << u"ΣΑΣ"_qs << u"σασ"_qs;
        // U+10400 lowers to U+10428, so the mapping must work on whole code points across a
        // surrogate pair, not on single UTF-16 units.
        QTest::addRow("outside the BMP") << u"\U00010400x"_qs << u"\U00010428x"_qs;
        QTest::addRow("empty") << QString() << QString();
    }

    void lowerCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString lowered = simpleLowerCase(text);
        QCOMPARE(lowered, expected);
        // A full mapping would turn İ into i plus U+0307, making "LİMİT" 7 units instead of 5. The
        // simple mapping keeps every row the same size, including the surrogate-pair row at 3
        // units.
        QCOMPARE(lowered.size(), text.size());
    }

    // What users type on keyboards with or without Turkish letters finds the name either way.
    void searchFold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addRow("c for ç") << u"cank"_qs << u"Çankaya"_qs << true;
        QTest::addRow("ç typed, c in the name") << u"çan"_qs << u"CANİK"_qs << true;
        QTest::addRow("g for ğ") << u"mugla"_qs << u"Muğla"_qs << true;
        QTest::addRow("o for ö") << u"golbasi"_qs << u"GÖLBAŞI"_qs << true;
        QTest::addRow("s for ş") << u"sisli"_qs << u"Şişli"_qs << true;
        QTest::addRow("u for ü") << u"uskudar"_qs << u"Üsküdar"_qs << true;
        QTest::addRow("i for dotless ı") << u"kizilay"_qs << u"KIZILAY"_qs << true;
        QTest::addRow("ı for dotted İ") << u"ıstanbul"_qs << u"İSTANBUL"_qs << true;
        QTest::addRow("capital I for i") << u"ILKADIM"_qs << u"İlkadım"_qs << true;
        QTest::addRow("a for â") << u"kahta"_qs << u"Kâhta"_qs << true;
        QTest::addRow("decomposed name") << u"cesme"_qs << u"C\u0327es\u0327me"_qs << true;
        QTest::addRow("Turkish letters typed, folded name") << u"çeşme"_qs << u"CESME"_qs << true;
        QTest::addRow("no match") << u"cang"_qs << u"Çankaya"_qs << false;
        QTest::addRow("e is not a") << u"kehta"_qs << u"Kâhta"_qs << false;
    }

    void searchFold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(bool, found);
        // Both sides go through the same fold and the match is a plain substring test, so "çeşme"
        // and "CESME" meet on one form. The decomposed row needs C plus combining U+0327 to fold
        // like ç. "kehta" fails because only â, not e, folds to a.
        QCOMPARE(::searchFold(name).contains(::searchFold(typed)), found);
    }

    void sortByName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // The expected orders agree with comparing simple lower-case forms code unit by code unit.
        // Ç (U+00E7) and ı (U+0131) lie above z (U+007A), so Çorum and ızmit come last.
        QTest::addRow("Turkish capitals after Z")
            << QStringList{u"Zonguldak"_qs, u"Çorum"_qs, u"Adana"_qs}
            << QStringList{u"Adana"_qs, u"Zonguldak"_qs, u"Çorum"_qs};
        // With the full mapping İ would become i + U+0307 and sort after "is".
        QTest::addRow("dotted İ sorts as i") << QStringList{u"Isparta"_qs, u"İnebolu"_qs}
                                             << QStringList{u"İnebolu"_qs, u"Isparta"_qs};
        QTest::addRow("letter case ignored") << QStringList{u"ankara"_qs, u"ADANA"_qs, u"Afyon"_qs}
                                             << QStringList{u"ADANA"_qs, u"Afyon"_qs, u"ankara"_qs};
        QTest::addRow("dotless ı after z") << QStringList{u"Ilgın"_qs, u"ızmit"_qs, u"zara"_qs}
                                           << QStringList{u"Ilgın"_qs, u"zara"_qs, u"ızmit"_qs};
        // There is no numeric ordering. "10" < "12A" < "2" because the first units are '1'
        // (U+0031) and '2' (U+0032).
        QTest::addRow("door numbers by code unit") << QStringList{u"2"_qs, u"12A"_qs, u"10"_qs}
                                                   << QStringList{u"10"_qs, u"12A"_qs, u"2"_qs};
    }

    void sortByName()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QList<UnitItem> items;
        // Each item's id is derived from its name, so after sorting a mismatch between id and name
        // would show that fields were reordered apart.
        for (const QString &name : names)
            items.append(UnitItem{name.toUpper(), name, std::nullopt});
        sortUnitItemsByName(items);
        QStringList sorted;
        for (const UnitItem &item : items) {
            QCOMPARE(item.id, item.name.toUpper());  // items travel whole
            sorted.append(item.name);
        }
        QCOMPARE(sorted, expected);
    }

    void jsonText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("present");
        QTest::addRow("integer") << u"34"_qs << u"34"_qs << true;
        // Results are text forms, not raw JSON: 34.0 prints as 34 and 0.1 as its shortest
        // round-trip form. 9007199254740993 (2^53 + 1) must survive exactly, although a double
        // would round it to 9007199254740992.
        QTest::addRow("integral double") << u"34.0"_qs << u"34"_qs << true;
        QTest::addRow("fraction") << u"812.5"_qs << u"812.5"_qs << true;
        QTest::addRow("shortest round trip") << u"0.1"_qs << u"0.1"_qs << true;
        QTest::addRow("negative") << u"-7"_qs << u"-7"_qs << true;
        QTest::addRow("beyond double precision")
            << u"9007199254740993"_qs << u"9007199254740993"_qs << true;
        // Strings come back without their quotes, while arrays come back as compact JSON text with
        // the spaces removed.
        QTest::addRow("string") << u"\"Kızılay\""_qs << u"Kızılay"_qs << true;
        QTest::addRow("boolean") << u"true"_qs << u"true"_qs << true;
        QTest::addRow("array") << u"[1, \"a\"]"_qs << u"[1,\"a\"]"_qs << true;
        // null parses successfully but has no text form, so jsonValueText answers nullopt and the
        // expected string is never read.
        QTest::addRow("null") << u"null"_qs << QString() << false;
    }

    void jsonText()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QFETCH(bool, present);
        const std::optional<QJsonValue> value = parseJsonText(json);
        QVERIFY(value);
        const std::optional<QString> text = jsonValueText(*value);
        QCOMPARE(text.has_value(), present);
        if (present)
            QCOMPARE(*text, expected);
    }

    void parseJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QJsonValue>("expected");
        // Any single JSON value is accepted at top level, including a bare number, string or null,
        // with white space around it.
        QTest::addRow("bare number") << u"34"_qs << true << QJsonValue(34);
        QTest::addRow("bare string") << u"\"Hata\""_qs << true << QJsonValue(u"Hata"_qs);
        QTest::addRow("bare null") << u"null"_qs << true << QJsonValue(QJsonValue::Null);
        QTest::addRow("array with white space")
            << u"\n [1] \r\n"_qs << true << QJsonValue(QJsonArray{1});
        QTest::addRow("object") << u"{\"a\": false}"_qs << true
                                << QJsonValue(QJsonObject{{u"a"_qs, false}});
        // The following rows must make the whole parse answer nullopt: no value, more than one
        // value, extra closing brackets, trailing text, or an unfinished document.
        QTest::addRow("empty") << QString() << false << QJsonValue();
        QTest::addRow("white space only") << u"  "_qs << false << QJsonValue();
        QTest::addRow("two values") << u"1,2"_qs << false << QJsonValue();
        QTest::addRow("escaping the wrapper") << u"1],[2"_qs << false << QJsonValue();
        QTest::addRow("closing too much") << u"[1]]"_qs << false << QJsonValue();
        QTest::addRow("truncated") << u"{\"features\": ["_qs << false << QJsonValue();
        QTest::addRow("trailing text") << u"[1] x"_qs << false << QJsonValue();
    }

    void parseJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QJsonValue, expected);
        const std::optional<QJsonValue> parsed = parseJsonText(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, expected);
    }

    void percentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Braces are escaped, as the GUID ids in request paths need, while digits, letters and
        // -_.!~*'() stay unchanged.
        QTest::addRow("GUID in braces") << u"{3F2504E0-4F89}"_qs << u"%7B3F2504E0-4F89%7D"_qs;
        QTest::addRow("digits") << u"123992"_qs << u"123992"_qs;
        QTest::addRow("unreserved marks") << u"-_.!~*'()"_qs << u"-_.!~*'()"_qs;
        // % itself and the separators /?#&=+ are escaped. Non-ASCII text goes out as UTF-8 bytes
        // in upper-case hex, so Ç becomes %C3%87, and a space becomes %20, never +.
        QTest::addRow("path and query characters") << u"/?#&=+%"_qs << u"%2F%3F%23%26%3D%2B%25"_qs;
        QTest::addRow("space and Turkish letter") << u"Ç 1"_qs << u"%C3%87%201"_qs;
    }

    void percentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(percentEncodeComponent(text), expected);
    }
};

// Builds a main that creates no application object, since these helpers need no event loop.
QTEST_APPLESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
