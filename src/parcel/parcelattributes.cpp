/*
 * Turns a parcel record into display text. rows keeps only non-blank fields, under fixed labels in
 * a fixed order. title joins ada and parsel numbers, and place joins the non-blank place names.
 * The helpers add and decimal filter absent and blank values, so callers never see empty rows.
 */
#include "parcelattributes.h"

#include <QStringList>

namespace {

void add(QList<AttributeRow> &rows, const QString &label, const std::optional<QString> &value,
         const QString &suffix = {})
{
    // A value of spaces only is dropped like an absent one. The suffix is added only to a kept
    // value, which is the untrimmed original.
    if (value && !value->trimmed().isEmpty())
        rows.append({label, *value + suffix});
}

// Absent ids stay absent, so add drops their rows; present ids become plain decimal text.
std::optional<QString> decimal(const std::optional<qint64> &number)
{
    return number ? std::optional<QString>(QString::number(*number)) : std::nullopt;
}

}  // namespace

QList<AttributeRow> ParcelAttributes::rows(const ParcelRecord &r)
{
    QList<AttributeRow> rows;
    add(rows, QStringLiteral("İl"), r.ilAd);
    add(rows, QStringLiteral("İlçe"), r.ilceAd);
    add(rows, QStringLiteral("Mahalle"), r.mahalleAd);
    add(rows, QStringLiteral("Mevki"), r.mevkii);
    add(rows, QStringLiteral("Ada No"), r.adaNo);
    add(rows, QStringLiteral("Parsel No"), r.parselNo);
    add(rows, QStringLiteral("Pafta"), r.pafta);
    add(rows, QStringLiteral("Nitelik"), r.nitelik);
    add(rows, QStringLiteral("Alan"), r.alan, QStringLiteral(" m²"));
    add(rows, QStringLiteral("Durum"), r.durum);
    add(rows, QStringLiteral("Zemin"), r.zeminKmdurum);
    add(rows, QStringLiteral("Mahalle ID"), decimal(r.mahalleId));
    add(rows, QStringLiteral("İlçe ID"), decimal(r.ilceId));
    add(rows, QStringLiteral("İl ID"), decimal(r.ilId));
    return rows;
}

QString ParcelAttributes::title(const ParcelRecord &record)
{
    // value_or replaces only an absent number, so a present but empty adaNo gives " / 202". place,
    // by contrast, skips blank parts.
    return record.adaNo.value_or(QStringLiteral("-")) + QStringLiteral(" / ") +
           record.parselNo.value_or(QStringLiteral("-"));
}

QString ParcelAttributes::place(const ParcelRecord &record)
{
    QStringList parts;
    // Parts are trimmed and blank ones skipped. With none left, the result is empty, which callers
    // test before printing it.
    for (const std::optional<QString> &part : {record.ilAd, record.ilceAd, record.mahalleAd}) {
        if (part && !part->trimmed().isEmpty())
            parts.append(part->trimmed());
    }
    return parts.join(QStringLiteral(" / "));
}
