/*
 * Checks the DXF number reader and writers against fixed tables and against independent
 * references. reads requires parseDxfNumber to make the same accept or reject decision and return
 * the same double bit for bit, and readsNearestDouble compares it with strtod on random decimals.
 * estimates holds estimateDxfNumber within a relative 2^-50 of the exact parse. writes requires
 * formatDxfNumber and writeDxfNumber to agree, and writesExactDigits checks formatFixed and
 * formatDxfNumber against exactFixed on random values and exact halves.
 */
#include "dxfnumber.h"
#include "exactfixed.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Compared bit for bit: the sign of zero matters, and QCOMPARE would compare fuzzily.
QString bitsOf(double value)
{
    // The hex bit pattern tells 0.0 from -0.0, which compare equal as doubles; the 17 significant
    // digits, enough to tell any two doubles apart, only make a failure message readable.
    return QString::number(std::bit_cast<quint64>(value), 16) + u' ' +
           QString::number(value, 'g', 17);
}

std::string_view viewOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace

class TestDxfNumber final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The accepted rows show the grammar: an optional sign, digits on either side of an optional
    // point with at least one digit in all, an optional signed exponent, blanks around it, and the
    // word Infinity spelled exactly so.
    void reads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::addRow("integer") << QByteArray("5") << true << 5.0;
        QTest::addRow("trailing point") << QByteArray("5.") << true << 5.0;
        QTest::addRow("leading point") << QByteArray(".5") << true << 0.5;
        QTest::addRow("negative") << QByteArray("-0.25") << true << -0.25;
        QTest::addRow("plus sign") << QByteArray("+5") << true << 5.0;
        QTest::addRow("negative zero") << QByteArray("-0") << true << -0.0;
        QTest::addRow("exponent") << QByteArray("1e5") << true << 1e5;
        QTest::addRow("signed exponent") << QByteArray("1E+5") << true << 1e5;
        QTest::addRow("negative exponent") << QByteArray("-2.5e-3") << true << -2.5e-3;
        QTest::addRow("point and exponent") << QByteArray("5.e2") << true << 500.0;
        QTest::addRow("blanks") << QByteArray(" 7 ") << true << 7.0;
        QTest::addRow("DXF white space") << QByteArray("\xa0\t12.5\x85\r") << true << 12.5;
        QTest::addRow("nearest double") << QByteArray("0.1") << true << 0.1;
        QTest::addRow("17 digits")
            << QByteArray("33.050000000000004") << true << 33.050000000000004;
        // 9007199254740993 is 2^53 + 1, exactly halfway between the doubles 2^53 and 2^53 + 2; the
        // tie goes to the even significand, 2^53.
        QTest::addRow("2^53 + 1 rounds to even")
            << QByteArray("9007199254740993") << true << 9007199254740992.0;
        QTest::addRow("30 digits")
            << QByteArray("123456789012345678901234567890") << true << 1.2345678901234568e29;
        QTest::addRow("largest double")
            << QByteArray("1.7976931348623157e308") << true << std::numeric_limits<double>::max();
        // This lies past the midpoint between the largest double and 2^1024, so it rounds up to
        // infinity instead of down to the largest double.
        QTest::addRow("beyond the largest") << QByteArray("1.7976931348623159e308") << true << inf;
        QTest::addRow("overflow") << QByteArray("1e400") << true << inf;
        QTest::addRow("negative overflow") << QByteArray("-1e400") << true << -inf;
        QTest::addRow("huge exponent") << QByteArray("1e99999999999999999999") << true << inf;
        QTest::addRow("underflow") << QByteArray("1e-400") << true << 0.0;
        QTest::addRow("negative underflow") << QByteArray("-1e-400") << true << -0.0;
        // 3e-324 is nearer the smallest subnormal, about 4.94e-324, than zero, so it rounds up
        // instead of going to zero.
        QTest::addRow("subnormal")
            << QByteArray("3e-324") << true << std::numeric_limits<double>::denorm_min();
        QTest::addRow("Infinity") << QByteArray("Infinity") << true << inf;
        QTest::addRow("+Infinity") << QByteArray("+Infinity") << true << inf;
        QTest::addRow("-Infinity") << QByteArray(" -Infinity ") << true << -inf;
        // Rejected: blank text, a lone point or sign, no mantissa digits, a bad exponent, every
        // other spelling of infinity, any NaN, hexadecimal, a comma, trailing or inner text,
        // doubled signs and non-ASCII bytes. Their value column is never read.
        for (const char *text :
             {"",     "   ",  ".",     "-",     "+",        "e5",       ".e5",       "1e",
              "1e+",  "inf",  "-inf",  "Inf",   "infinity", "INFINITY", "Infinityx", "nan",
              " NaN", "-nan", "0x10",  "0X1p3", "1,5",      "5x",       "5 5",       "1.2.3",
              "--1",  "+-1",  "1e5.5", "1e 5",  "+ 1",      "1_000",    "\xd9\xa1"})
            QTest::addRow("not a number: '%s'", text) << QByteArray(text) << false << 0.0;
    }
    // Presence is compared first; the value is compared bit for bit only for rows that must parse.
    void reads()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const std::optional<double> actual = parseDxfNumber(viewOf(text));
        QCOMPARE(actual.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(bitsOf(*actual), bitsOf(value));
    }

    // Each literal is an optional minus, zero to eleven integer digits, a point, one to twenty
    // fraction digits and, one time in three, an exponent, so every literal is valid and must
    // parse.
    void readsNearestDouble()
    {
        // Random literals of every shape against strtod, which rounds correctly (C locale:
        // this test has no application object that would set a locale).
        std::mt19937_64 random(4);
        const auto digits = [&](int count) {
            std::string text;
            for (int i = 0; i < count; ++i) text += char('0' + random() % 10);
            return text;
        };
        for (int i = 0; i < 20000; ++i) {
            std::string text = random() % 2 ? "-" : "";
            text += digits(int(random() % 12));
            text += ".";
            text += digits(1 + int(random() % 20));
            if (random() % 3 == 0)
                text += "e" + std::to_string(int(random() % 700) - 350);
            const std::optional<double> actual = parseDxfNumber(text);
            QVERIFY2(actual.has_value(), text.c_str());
            QCOMPARE(bitsOf(*actual), bitsOf(std::strtod(text.c_str(), nullptr)));
        }
    }

    // Plain decimals of up to 19 digits get an estimate; 20 digits, an exponent, Infinity or
    // malformed text get none.
    void estimates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("estimated");
        QTest::addRow("coordinate") << QByteArray(" 32.850512345678901 ") << true;
        QTest::addRow("negative") << QByteArray("-0.25") << true;
        QTest::addRow("integer") << QByteArray("+5") << true;
        QTest::addRow("19 digits") << QByteArray("1234567890.123456789") << true;
        QTest::addRow("20 digits") << QByteArray("1234567890.1234567890") << false;
        QTest::addRow("exponent") << QByteArray("1e5") << false;
        QTest::addRow("Infinity") << QByteArray("Infinity") << false;
        QTest::addRow("point only") << QByteArray(".") << false;
        QTest::addRow("sign only") << QByteArray("-") << false;
        QTest::addRow("trailing text") << QByteArray("5x") << false;
        QTest::addRow("nan") << QByteArray("nan") << false;
    }
    // The tolerance is relative: for an exact 32.85 it is 32.85 * 2^-50, about 2.9e-14, roughly
    // four units in the last place.
    void estimates()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, estimated);
        const std::optional<double> estimate = estimateDxfNumber(viewOf(text));
        QCOMPARE(estimate.has_value(), estimated);
        if (estimated) {
            const double exact = *parseDxfNumber(viewOf(text));
            QVERIFY(std::fabs(*estimate - exact) <= std::fabs(exact) * 0x1p-50);
        }
    }

    // The rows show formatDxfNumber's rules. An integral value below 1e9 in magnitude gets one
    // decimal. Other finite values below 1e21 get six decimals, with exact halves rounded away
    // from zero. Larger values get the shortest read-back digits in e notation. NaN and infinity
    // become 0.0, and a minus sign stays even on zero.
    void writes_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("integral") << 5.0 << QByteArray("5.0");
        QTest::addRow("negative integral") << -12.0 << QByteArray("-12.0");
        QTest::addRow("zero") << 0.0 << QByteArray("0.0");
        QTest::addRow("negative zero") << -0.0 << QByteArray("-0.0");
        QTest::addRow("largest with 1 decimal") << 999999999.0 << QByteArray("999999999.0");
        QTest::addRow("negative 999 999 999") << -999999999.0 << QByteArray("-999999999.0");
        QTest::addRow("10^9") << 1e9 << QByteArray("1000000000.000000");
        QTest::addRow("fraction") << 2.5 << QByteArray("2.500000");
        QTest::addRow("0.1") << 0.1 << QByteArray("0.100000");
        QTest::addRow("1/3") << 1.0 / 3 << QByteArray("0.333333");
        QTest::addRow("10^-7") << 1e-7 << QByteArray("0.000000");
        QTest::addRow("-10^-7 keeps its sign") << -1e-7 << QByteArray("-0.000000");
        QTest::addRow("smallest subnormal")
            << -std::numeric_limits<double>::denorm_min() << QByteArray("-0.000000");
        // Exact halves go away from zero where printf would go to the even digit.
        QTest::addRow("half 0.0078125") << 0.0078125 << QByteArray("0.007813");
        QTest::addRow("half -0.0078125") << -0.0078125 << QByteArray("-0.007813");
        QTest::addRow("half 0.0390625") << 0.0390625 << QByteArray("0.039063");
        // 1e10 + 2^-7 and 9.3e12 + 2^-7 are still exact doubles, needing at most 51 significant
        // bits, so these are true halves at large magnitude.
        QTest::addRow("half at 10^10") << 1e10 + 0.0078125 << QByteArray("10000000000.007813");
        QTest::addRow("half above 9.2e12")
            << 9.3e12 + 0.0078125 << QByteArray("9300000000000.007813");
        // This is the double just below 2^-7, so the seventh decimal is not a half and it rounds
        // down.
        QTest::addRow("just below a half") << 0.0078124999999999991 << QByteArray("0.007812");
        QTest::addRow("rounding carries") << 0.9999996 << QByteArray("1.000000");
        QTest::addRow("coordinate") << -42.758876082174396 << QByteArray("-42.758876");
        QTest::addRow("below 10^21")
            << 999999999999999868928.0 << QByteArray("999999999999999868928.000000");
        QTest::addRow("10^20") << 1e20 << QByteArray("100000000000000000000.000000");
        QTest::addRow("10^21") << 1e21 << QByteArray("1e+21");
        QTest::addRow("1.5e21") << 1.5e21 << QByteArray("1.5e+21");
        QTest::addRow("-10^21") << -1e21 << QByteArray("-1e+21");
        QTest::addRow("shortest digits")
            << 1.2345678901234569e23 << QByteArray("1.2345678901234569e+23");
        QTest::addRow("three-digit exponent") << -1.5e300 << QByteArray("-1.5e+300");
        QTest::addRow("largest double")
            << std::numeric_limits<double>::max() << QByteArray("1.7976931348623157e+308");
        QTest::addRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QByteArray("0.0");
        QTest::addRow("infinity") << inf << QByteArray("0.0");
        QTest::addRow("minus infinity") << -inf << QByteArray("0.0");
    }
    // writeDxfNumber fills a caller's buffer of maxDxfNumberLength bytes and returns its end, so
    // the text is taken from buffer to end with no terminator.
    void writes()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(formatDxfNumber(value)), text);
        char buffer[maxDxfNumberLength];
        const char *end = writeDxfNumber(buffer, value);
        QCOMPARE(QByteArray(buffer, end - buffer), text);
    }

    // formatFixed rounds exact halves away from zero for both signs, prints no point at zero
    // decimals, keeps the minus of a negative that rounds to zero, and prints the binary value's
    // own digits when given many decimals.
    void writesFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("width") << 85.51775216495642 << 2 << QByteArray("85.52");
        QTest::addRow("height") << 111.03269271686801 << 2 << QByteArray("111.03");
        QTest::addRow("latitude") << 39.9005 << 6 << QByteArray("39.900500");
        QTest::addRow("longitude") << 32.8505 << 6 << QByteArray("32.850500");
        // 0.125 is exact in binary, so its third decimal 5 is a true half; ties-to-even would give
        // 0.12.
        QTest::addRow("half up") << 0.125 << 2 << QByteArray("0.13");
        QTest::addRow("half down in magnitude") << -0.125 << 2 << QByteArray("-0.13");
        QTest::addRow("half to odd") << 0.375 << 2 << QByteArray("0.38");
        QTest::addRow("no decimals, half") << 2.5 << 0 << QByteArray("3");
        QTest::addRow("no decimals, negative half") << -2.5 << 0 << QByteArray("-3");
        QTest::addRow("half carries") << 9.5 << 0 << QByteArray("10");
        QTest::addRow("negative half carries") << -99.5 << 0 << QByteArray("-100");
        QTest::addRow("negative to zero") << -0.001 << 2 << QByteArray("-0.00");
        QTest::addRow("integral") << 5.0 << 2 << QByteArray("5.00");
        QTest::addRow("large") << 1e22 << 2 << QByteArray("10000000000000000000000.00");
        QTest::addRow("many decimals") << 0.1 << 20 << QByteArray("0.10000000000000000555");
    }
    void writesFixed()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(formatFixed(value, decimals)), text);
    }

    // Values are sign * 10^u * a factor in [1, 10) with u in [-30, 22). Each half is an odd number
    // over 2^(decimals + 1). With two decimals and 3 ticks it is 3/8 = 0.375, which ends in a 5
    // one place past the last kept decimal.
    void writesExactDigits()
    {
        // Random doubles of every magnitude, and exact halves at every decimal count, against
        // the full decimal expansion rounded by hand.
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> exponent(-30, 22);
        for (int i = 0; i < 20000; ++i) {
            const int decimals = int(random() % 10);
            const double magnitude = std::pow(10.0, exponent(random));
            const double value = (random() % 2 ? -1 : 1) * magnitude *
                                 std::uniform_real_distribution<double>(1, 10)(random);
            const std::int64_t ticks = std::int64_t(random() % (std::uint64_t(1) << 40)) * 2 + 1;
            const double half = std::ldexp(double(ticks), -(decimals + 1));
            for (double v : {value, half, -half}) {
                QCOMPARE(QByteArray::fromStdString(formatFixed(v, decimals)),
                         QByteArray::fromStdString(exactFixed(v, decimals)));
            }
            const double magnitudeOfValue = std::fabs(value);
            // formatDxfNumber is compared only where the table above has it write six decimals:
            // below 1e21, and not an integer below 1e9.
            if (magnitudeOfValue < 1e21 && !(magnitudeOfValue < 1e9 && value == std::trunc(value)))
                QCOMPARE(QByteArray::fromStdString(formatDxfNumber(value)),
                         QByteArray::fromStdString(exactFixed(value, 6)));
        }
    }
};

QTEST_APPLESS_MAIN(TestDxfNumber)
#include "tst_dxfnumber.moc"
