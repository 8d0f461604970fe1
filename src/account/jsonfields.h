// A JSON object whose keys keep the order they were given in: the backend's requests are
// written key by key as their callers list them (QJsonObject would sort them).
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

struct JsonField
{
    QString key;
    QJsonValue value;
};

using JsonFields = QList<JsonField>;

// The compact JSON text of the object, UTF-8. Undefined values are written as null.
[[nodiscard]] QByteArray toJsonText(const JsonFields &fields);
