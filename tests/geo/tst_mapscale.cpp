// Standard scales for the report's drawing and round lengths for scale bars.
#include "mapscale.h"

#include <QTest>

class TestMapScale final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardScale_data()
    {
        QTest::addColumn<double>("width");   // metres
        QTest::addColumn<double>("height");  // metres
        QTest::addColumn<long long>("denominator");
        // Paper: 160 × 80 mm. At 1:d a metre takes 1000/d mm.
        QTest::addRow("a town plot") << 50.0 << 40.0 << 500LL;  // 100 × 80 mm
        QTest::addRow("just too tall for 1:500") << 50.0 << 40.01 << 1000LL;
        // An exact fit is accepted: 160 m × 80 m is 160 × 80 mm at 1:1000.
        QTest::addRow("exactly the paper at 1:1000") << 160.0 << 80.0 << 1000LL;
        QTest::addRow("a field") << 300.0 << 120.0 << 2000LL;        // 150 × 60 mm
        // At 1:2000 the width of 700 m would be 350 mm, too wide, so 1:5000 is chosen.
        QTest::addRow("a large field") << 700.0 << 380.0 << 5000LL;  // 140 × 76 mm
        QTest::addRow("a forest") << 3000.0 << 1000.0 << 20000LL;    // 150 × 50 mm
        // A zero extent and a NaN width both fall back to the largest scale, 1:500.
        QTest::addRow("a point") << 0.0 << 0.0 << 500LL;
        QTest::addRow("not a number") << std::nan("") << 10.0 << 500LL;
    }
    void standardScale()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(long long, denominator);
        QCOMPARE(standardScaleDenominator(width, height, 160, 80), denominator);
    }

    void roundLength_data()
    {
        QTest::addColumn<double>("most");
        QTest::addColumn<double>("length");
        // Each expected length is the largest of 1, 2 or 5 times a power of ten not above the
        // limit: 37 gives 20, 0.7 gives 0.5, and an exact 50 or 100 is kept as it is.
        QTest::addRow("37") << 37.0 << 20.0;
        QTest::addRow("50") << 50.0 << 50.0;
        QTest::addRow("99.9") << 99.9 << 50.0;
        QTest::addRow("100") << 100.0 << 100.0;
        QTest::addRow("0.7") << 0.7 << 0.5;
        QTest::addRow("1.9") << 1.9 << 1.0;
    }
    void roundLength()
    {
        QFETCH(double, most);
        QFETCH(double, length);
        QCOMPARE(roundLengthAtMost(most), length);
    }
};

QTEST_APPLESS_MAIN(TestMapScale)
#include "tst_mapscale.moc"
