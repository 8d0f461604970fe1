// The parcel query's answer: the registry attributes of one parcel, every field optional.
// Field names are the answer's own keys.
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

struct ParcelRecord
{
    std::optional<QString> ilAd;
    std::optional<qint64> ilId;
    std::optional<QString> ilceAd;
    std::optional<qint64> ilceId;
    std::optional<QString> mahalleAd;
    std::optional<qint64> mahalleId;
    std::optional<QString> pafta;
    std::optional<QString> adaNo;
    std::optional<QString> parselNo;
    std::optional<QString> mevkii;
    std::optional<QString> nitelik;
    std::optional<QString> alan;
    std::optional<QString> ozet;
    std::optional<QString> durum;
    std::optional<QString> zeminKmdurum;

    // Reads a Feature's "properties" object. Text fields take the text form of any value;
    // integer fields accept integers, truncate other numbers toward zero and parse decimal
    // texts; anything else (or a value out of range) leaves the field absent.
    [[nodiscard]] static ParcelRecord fromJson(const QJsonObject &properties);
    // All fifteen keys; absent fields as null, integer fields as JSON integers.
    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const ParcelRecord &, const ParcelRecord &) = default;
};

Q_DECLARE_METATYPE(ParcelRecord)
