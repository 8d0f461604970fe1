// Text on the program's filled controls stays readable (WCAG 2 contrast, at least 4.5 : 1) in
// both themes: each colour role against the role for content drawn on it, and the gradient of
// the sign-in button and the account tile against its label, at every point between its stops
// and under the hover, press and focus veil. The colours are read from the theme the screens
// bind to.
#include "contrast.h"
#include "theme.h"

#include <QColor>
#include <QTest>

namespace {

QRgb over(QColor base, QColor veil, double opacity)
{
    return qRgb(int(std::lround(base.red() * (1 - opacity) + veil.red() * opacity)),
                int(std::lround(base.green() * (1 - opacity) + veil.green() * opacity)),
                int(std::lround(base.blue() * (1 - opacity) + veil.blue() * opacity)));
}

QString describe(QRgb fill, QRgb ink, double ratio)
{
    return u"#%1 behind #%2: %3 : 1"_qs.arg(fill & 0xFFFFFF, 6, 16)
        .arg(ink & 0xFFFFFF, 6, 16)
        .arg(ratio, 0, 'f', 2);
}

}  // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rolesAgainstTheirContent_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("fill");
        QTest::addColumn<QByteArray>("content");
        const QList<std::pair<QByteArray, QByteArray>> pairs = {
            {"primary", "onPrimary"},
            {"primaryContainer", "onPrimaryContainer"},
            {"secondary", "onSecondary"},
            {"secondaryContainer", "onSecondaryContainer"},
            {"tertiary", "onTertiary"},
            {"tertiaryContainer", "onTertiaryContainer"},
            {"error", "onError"},
            {"errorContainer", "onErrorContainer"},
            {"background", "onBackground"},
            {"surface", "onSurface"},
            {"surface", "onSurfaceVariant"},
            {"surfaceVariant", "onSurfaceVariant"},
            {"surfaceContainerHighest", "onSurfaceVariant"},
            {"inverseSurface", "inverseOnSurface"},
        };
        for (const QString mode : {u"light"_qs, u"dark"_qs}) {
            for (const auto &[fill, content] : pairs) {
                QTest::addRow("%s: %s on %s", qPrintable(mode), content.constData(),
                              fill.constData())
                    << mode << fill << content;
            }
        }
    }

    void rolesAgainstTheirContent()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, fill);
        QFETCH(QByteArray, content);
        Theme theme;
        theme.setMode(mode);
        const QRgb back = theme.property(fill.constData()).value<QColor>().rgb();
        const QRgb ink = theme.property(content.constData()).value<QColor>().rgb();
        const double ratio = Contrast::ratio(back, ink);
        QVERIFY2(ratio >= Contrast::minimumForText, qPrintable(describe(back, ink, ratio)));
    }

    void filledControlsUnderTheirVeil_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("fill");
        QTest::addColumn<QByteArray>("content");
        for (const QString mode : {u"light"_qs, u"dark"_qs}) {
            QTest::addRow("%s: filled button", qPrintable(mode))
                << mode << QByteArray("primary") << QByteArray("onPrimary");
            QTest::addRow("%s: gradient, first stop", qPrintable(mode))
                << mode << QByteArray("gradientStart") << QByteArray("onGradient");
            QTest::addRow("%s: gradient, last stop", qPrintable(mode))
                << mode << QByteArray("gradientEnd") << QByteArray("onGradient");
        }
    }

    // Hover, press and focus lay Theme.filledStateLayer over the fill, up to 18 %.
    void filledControlsUnderTheirVeil()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, fill);
        QFETCH(QByteArray, content);
        Theme theme;
        theme.setMode(mode);
        const QColor back = theme.property(fill.constData()).value<QColor>();
        const QRgb ink = theme.property(content.constData()).value<QColor>().rgb();
        for (const double opacity : {0.0, 0.08, 0.12, 0.14, 0.18}) {
            const QRgb veiled = over(back, theme.filledStateLayer(), opacity);
            const double ratio = Contrast::ratio(veiled, ink);
            QVERIFY2(ratio >= Contrast::minimumForText, qPrintable(describe(veiled, ink, ratio)));
        }
    }

    // The button blends its stops: every colour in between carries the label too.
    void gradientBetweenItsStops()
    {
        for (const QString mode : {u"light"_qs, u"dark"_qs}) {
            Theme theme;
            theme.setMode(mode);
            const QColor from = theme.gradientStart(), to = theme.gradientEnd();
            const QRgb ink = theme.onGradient().rgb();
            for (int i = 0; i <= 20; ++i) {
                const QRgb mixed = over(from, to, i / 20.0);
                const double ratio = Contrast::ratio(mixed, ink);
                QVERIFY2(ratio >= Contrast::minimumForText,
                         qPrintable(mode + u": "_qs + describe(mixed, ink, ratio)));
            }
        }
    }

    // The measure itself, on figures anyone can check.
    void contrastOfKnownPairs()
    {
        QCOMPARE(Contrast::ratio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0);
        QCOMPARE(Contrast::ratio(qRgb(255, 255, 255), qRgb(255, 255, 255)), 1.0);
        QCOMPARE(qRound(Contrast::ratio(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)) * 100), 454);
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
