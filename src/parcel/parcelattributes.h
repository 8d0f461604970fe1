// The registry attributes of a parcel as the parcel report lists them: the detail view's
// labels in its order, each row only with a value that is not blank.
#pragma once

#include <parcelrecord.h>

#include <QList>
#include <QString>

struct AttributeRow
{
    QString label;
    QString value;
};

class ParcelAttributes final
{
public:
    [[nodiscard]] static QList<AttributeRow> rows(const ParcelRecord &record);
    // "adaNo / parselNo", "-" for an absent part, as the detail view's title.
    [[nodiscard]] static QString title(const ParcelRecord &record);
    // "İl / İlçe / Mahalle" of those present.
    [[nodiscard]] static QString place(const ParcelRecord &record);
};
