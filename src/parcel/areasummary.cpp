/*
 * Builds the rows of the area summary once, in the constructor, from the registry's area text and
 * the surveyed area and perimeter. The getters only read what it stored. differenceText turns a
 * comparison into signed square metres with a percent and a direction word.
 */
#include "areasummary.h"

#include <dxfnumber.h>

#include <cmath>

namespace {

QString fixed(double value, int decimals)
{
    return QString::fromStdString(formatFixed(value, decimals));
}

const QString squareMetres = QStringLiteral(" m²");

}  // namespace

AreaSummary::AreaSummary(const ParcelRecord &record, const ParcelSurvey &survey)
{
    const double measured = survey.measure.area;
    std::optional<double> registry;
    // A missing or blank "alan" gives no row. An unreadable one still gets a row with its raw
    // text, but no comparison.
    if (record.alan && !record.alan->trimmed().isEmpty()) {
        registry = parseRegistryArea(record.alan->toStdString());
        m_rows.append({QStringLiteral("Tapu alanı"),
                       registry ? fixed(*registry, 2) + squareMetres
                                : QStringLiteral("okunamadı (") + *record.alan + u')'});
    }
    m_rows.append({QStringLiteral("Ölçülen alan"),
                   fixed(measured, 2) + squareMetres + QStringLiteral(" (jeodezik, GRS80)")});
    // "Fark" and the mark need a parsed registry area; without one, marked() is false.
    if (registry) {
        m_comparison = AreaComparison::of(*registry, measured);
        m_rows.append(
            {QStringLiteral("Fark"), differenceText(*m_comparison), m_comparison->marked});
    }
    m_rows.append(
        {QStringLiteral("Çevre"), fixed(survey.measure.perimeter, 2) + QStringLiteral(" m")});
}

QString AreaSummary::note() const
{
    return marked() ? markNote : QString();
}

QString AreaSummary::differenceText(const AreaComparison &comparison)
{
    QString text = fixed(comparison.difference, 2);
    // The plus sign goes by the rounded text, so 0.004 shows as "0.00" and not "+0.00".
    if (comparison.difference > 0 && text != u"0.00")
        text.prepend(u'+');
    // A small negative difference such as -0.003 rounds to "-0.00" and is shown as "0.00".
    if (text == u"-0.00")
        text = QStringLiteral("0.00");
    text += squareMetres;
    if (!comparison.percent)
        return text;
    const QString percent = fixed(std::abs(*comparison.percent), 2);
    QString word;
    // When the percent rounds to "0.00", the direction word is left out, as in "0.00 m² (%0.00)".
    if (percent != u"0.00")
        word = comparison.difference > 0 ? QStringLiteral(" fazla") : QStringLiteral(" eksik");
    return text + QStringLiteral(" (%") + percent + word + u')';
}
