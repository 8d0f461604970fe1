#include "recordedrequest.h"

#include <QJsonArray>

QByteArray RecordedRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QJsonObject RecordedRequest::toJson() const
{
    QJsonArray headerList;
    for (const auto &[key, value] : headers)
        headerList.append(QJsonArray{QString::fromLatin1(key), QString::fromLatin1(value)});
    return QJsonObject{
        {QStringLiteral("method"), QString::fromLatin1(method)},
        {QStringLiteral("path"), QString::fromLatin1(target)},
        {QStringLiteral("headers"), headerList},
    };
}
