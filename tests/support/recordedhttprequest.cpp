/*
 * header() scans the recorded list in order and returns the first case-insensitive match;
 * headerNames() keeps duplicates and the client's spelling.
 */
#include "recordedhttprequest.h"

std::optional<QByteArray> RecordedHttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> RecordedHttpRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &[key, value] : headers) names.append(key);
    return names;
}
