// The measured outline beside the registry: the registry's "alan", the geodesic area, their
// difference in square metres and percent (marked beyond 1 %), and the perimeter, as the
// detail view and the report show them.
#pragma once

#include <parcelrecord.h>
#include <parcelsurvey.h>
#include <registryarea.h>

#include <QList>
#include <QString>

#include <optional>

struct AreaSummaryRow
{
    QString label;
    QString value;
    bool marked = false;
};

class AreaSummary final
{
public:
    static inline const QString markNote = QStringLiteral(
        "Ölçülen alan ile tapu alanı arasındaki fark %1'den büyük: kayıt güncel olmayabilir "
        "ya da parsel yanlış olabilir.");

    AreaSummary(const ParcelRecord &record, const ParcelSurvey &survey);

    // "Tapu alanı" (when the record has one), "Ölçülen alan", "Fark" (when both are known),
    // "Çevre".
    [[nodiscard]] QList<AreaSummaryRow> rows() const { return m_rows; }
    [[nodiscard]] bool marked() const { return m_comparison && m_comparison->marked; }
    [[nodiscard]] std::optional<AreaComparison> comparison() const { return m_comparison; }
    // The note under the rows when marked, else empty.
    [[nodiscard]] QString note() const;

    // "+12.40 m² (%0.52 fazla)", "-3.10 m² (%1.20 eksik)", "0.00 m² (%0.00)".
    [[nodiscard]] static QString differenceText(const AreaComparison &comparison);

private:
    QList<AreaSummaryRow> m_rows;
    std::optional<AreaComparison> m_comparison;
};
