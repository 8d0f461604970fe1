#include "jsonfields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// QJsonDocument writes only arrays and objects: write a one-element array and strip it.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

QByteArray toJsonText(const JsonFields &fields)
{
    QByteArray text = "{";
    for (const JsonField &field : fields) {
        if (text.size() > 1)
            text += ',';
        text += jsonText(field.key);
        text += ':';
        text += jsonText(field.value.isUndefined() ? QJsonValue(QJsonValue::Null) : field.value);
    }
    text += '}';
    return text;
}
