/*
 * Converts between a parcel Feature's "properties" object and ParcelRecord, one key per field,
 * with each key matching its field name. Reading passes text keys through jsonValueText and id
 * keys through integerField. A missing, null or unreadable value therefore leaves only that field
 * empty instead of failing the record. Writing emits every key and uses JSON null for an empty
 * field.
 */
#include "parcelrecord.h"

#include "textrules.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>

namespace {

std::optional<QString> textField(const QJsonObject &properties, QLatin1String key)
{
    return jsonValueText(properties.value(key));
}

std::optional<qint64> integerField(const QJsonObject &properties, QLatin1String key)
{
    const QJsonValue value = properties.value(key);
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return variant.toLongLong();
        // Other numbers are cut toward zero: 812.9 gives 812 and -3.7 gives -3.
        const double truncated = std::trunc(value.toDouble());
        // 2^63 itself does not fit; anything outside the range would be undefined to convert.
        if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
            return std::nullopt;
        return qint64(truncated);
    }
    if (value.isString()) {
        // Only an optional sign followed by digits passes, after trimming: " 34 " gives 34, while
        // "34.0", "0x1F" and "" leave the field absent.
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString().trimmed();
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        // Digits that overflow qint64, such as a twenty-digit text, make ok false and leave the
        // field absent.
        const qint64 parsed = text.toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

QJsonValue toJsonValue(const std::optional<QString> &field)
{
    // An empty field is written as an explicit null, so the key is still present in the object.
    return field ? QJsonValue(*field) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJsonValue(const std::optional<qint64> &field)
{
    return field ? QJsonValue(*field) : QJsonValue(QJsonValue::Null);
}

}  // namespace

ParcelRecord ParcelRecord::fromJson(const QJsonObject &properties)
{
    ParcelRecord record;
    // Only the three id keys go through integerField; all other fields go through textField, so a
    // numeric adaNo such as 123 is kept as the text "123".
    record.ilAd = textField(properties, QLatin1String("ilAd"));
    record.ilId = integerField(properties, QLatin1String("ilId"));
    record.ilceAd = textField(properties, QLatin1String("ilceAd"));
    record.ilceId = integerField(properties, QLatin1String("ilceId"));
    record.mahalleAd = textField(properties, QLatin1String("mahalleAd"));
    record.mahalleId = integerField(properties, QLatin1String("mahalleId"));
    record.pafta = textField(properties, QLatin1String("pafta"));
    record.adaNo = textField(properties, QLatin1String("adaNo"));
    record.parselNo = textField(properties, QLatin1String("parselNo"));
    record.mevkii = textField(properties, QLatin1String("mevkii"));
    record.nitelik = textField(properties, QLatin1String("nitelik"));
    record.alan = textField(properties, QLatin1String("alan"));
    record.ozet = textField(properties, QLatin1String("ozet"));
    record.durum = textField(properties, QLatin1String("durum"));
    record.zeminKmdurum = textField(properties, QLatin1String("zeminKmdurum"));
    return record;
}

QJsonObject ParcelRecord::toJson() const
{
    // Mirrors fromJson key for key, so the written object uses the same fifteen keys that are
    // read.
    return QJsonObject{
        {QStringLiteral("ilAd"), toJsonValue(ilAd)},
        {QStringLiteral("ilId"), toJsonValue(ilId)},
        {QStringLiteral("ilceAd"), toJsonValue(ilceAd)},
        {QStringLiteral("ilceId"), toJsonValue(ilceId)},
        {QStringLiteral("mahalleAd"), toJsonValue(mahalleAd)},
        {QStringLiteral("mahalleId"), toJsonValue(mahalleId)},
        {QStringLiteral("pafta"), toJsonValue(pafta)},
        {QStringLiteral("adaNo"), toJsonValue(adaNo)},
        {QStringLiteral("parselNo"), toJsonValue(parselNo)},
        {QStringLiteral("mevkii"), toJsonValue(mevkii)},
        {QStringLiteral("nitelik"), toJsonValue(nitelik)},
        {QStringLiteral("alan"), toJsonValue(alan)},
        {QStringLiteral("ozet"), toJsonValue(ozet)},
        {QStringLiteral("durum"), toJsonValue(durum)},
        {QStringLiteral("zeminKmdurum"), toJsonValue(zeminKmdurum)},
    };
}
