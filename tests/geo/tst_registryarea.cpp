// The registry's "alan" read in the forms the registry writes it, and the comparison with the
// measured area that marks a difference beyond 1 %.
#include "registryarea.h"

#include <QTest>

#include <optional>

// Each slot pair is data-driven: a `_data` slot fills rows and its partner runs once per row.
// `parse` checks `parseRegistryArea`; `compare` checks `AreaComparison::of`.
class TestRegistryArea final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("area");  // -1: nothing

        QTest::addRow("Turkish, grouped, decimals") << QByteArray("2.372,25") << 2372.25;
        QTest::addRow("Turkish, decimals") << QByteArray("812,5") << 812.5;
        QTest::addRow("Turkish, two groups") << QByteArray("1.250.000") << 1250000.0;
        QTest::addRow("Turkish, grouped, no decimals") << QByteArray("1.250.000,00") << 1250000.0;
        QTest::addRow("number's text form") << QByteArray("812.5") << 812.5;
        QTest::addRow("integer") << QByteArray("406") << 406.0;
        // This row is paired with "1.250.000" above. A single dot is read as a decimal point, so
        // "1.250" gives 1.25. Two or more dots are read as thousands groups, which must hold three
        // digits each (the "groups of two" row is refused).
        QTest::addRow("single dot is a decimal point") << QByteArray("1.250") << 1.25;
        QTest::addRow("unit and blanks") << QByteArray(" 2.372,25 m² ") << 2372.25;
        QTest::addRow("unit m2") << QByteArray("812,5m2") << 812.5;
        QTest::addRow("empty") << QByteArray("") << -1.0;
        QTest::addRow("negative") << QByteArray("-5") << -1.0;
        QTest::addRow("groups of two") << QByteArray("1.25.000") << -1.0;
        // A comma before a dot, as in English grouping, is refused outright rather than reread.
        // Two commas, words, exponent notation and a comma with no leading digit are refused the
        // same way.
        QTest::addRow("comma then dot") << QByteArray("1,250.00") << -1.0;
        QTest::addRow("two commas") << QByteArray("1,2,3") << -1.0;
        QTest::addRow("words") << QByteArray("bilinmiyor") << -1.0;
        QTest::addRow("exponent") << QByteArray("1e3") << -1.0;
        QTest::addRow("lone comma") << QByteArray(",5") << -1.0;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, area);
        // The parser takes a `std::string` of bytes, so "m²" reaches it as its UTF-8 bytes, not as
        // one character.
        const std::optional<double> parsed = parseRegistryArea(text.toStdString());
        // A negative expected area stands for "must fail". The sentinel is unambiguous because
        // negative input is itself refused (row "-5"). On failure, the message prints the value
        // that was wrongly produced.
        if (area < 0)
            QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
        else
            QCOMPARE(parsed, std::optional<double>(area));
    }

    void compare_data()
    {
        QTest::addColumn<double>("registry");
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("percent");  // NaN: none
        QTest::addColumn<bool>("marked");
        QTest::addRow("equal") << 1000.0 << 1000.0 << 0.0 << false;
        QTest::addRow("1 % more, not beyond") << 1000.0 << 1010.0 << 1.0 << false;
        QTest::addRow("1 % less, not beyond") << 1000.0 << 990.0 << -1.0 << false;
        // One percent is not marked but 1.001 % is, so marking needs a difference strictly beyond
        // 1 %. Here 1010.01 − 1000 = 10.01, and 10.01 / 1000 × 100 = 1.001.
        QTest::addRow("just beyond 1 %") << 1000.0 << 1010.01 << 1.001 << true;
        QTest::addRow("5 % less") << 1250.0 << 1187.5 << -5.0 << true;
        // With a registry area of 0 no percent is computed. A nonzero measured area is still
        // marked, while 0 against 0 is not.
        QTest::addRow("registry says 0") << 0.0 << 12.0 << std::nan("") << true;
        QTest::addRow("both 0") << 0.0 << 0.0 << std::nan("") << false;
    }
    void compare()
    {
        QFETCH(double, registry);
        QFETCH(double, measured);
        QFETCH(double, percent);
        QFETCH(bool, marked);
        const AreaComparison comparison = AreaComparison::of(registry, measured);
        // The difference is signed as measured minus registry. In row "5 % less", 1187.5 − 1250 =
        // −62.5, and −62.5 / 1250 × 100 = −5.
        QCOMPARE(comparison.difference, measured - registry);
        QCOMPARE(comparison.percent.has_value(), !std::isnan(percent));
        if (comparison.percent)
            QVERIFY(std::abs(*comparison.percent - percent) < 1e-9);
        QCOMPARE(comparison.marked, marked);
    }
};

// `QTEST_APPLESS_MAIN` creates no application object; these tests need neither events nor sockets.
QTEST_APPLESS_MAIN(TestRegistryArea)
#include "tst_registryarea.moc"
