// One request as a test server received it.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

struct RecordedHttpRequest
{
    QByteArray method;
    QByteArray target;                                 // as on the request line: path and query
    QList<std::pair<QByteArray, QByteArray>> headers;  // in the order received
    QByteArray body;

    // The first header of that name, compared without letter case.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    // Names of all headers, in order, as the client spelled them.
    [[nodiscard]] QList<QByteArray> headerNames() const;
};
