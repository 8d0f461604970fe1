// One request as the stand-in received it, byte for byte where it matters to tests: the
// request target keeps its letter case and percent-encoding, headers keep order and spelling.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <optional>
#include <utility>

struct RecordedRequest
{
    QByteArray method;
    // Path and query exactly as they appeared on the request line.
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The target without its query.
    [[nodiscard]] QByteArray path() const;
    // The first header of that name, compared without regard to letter case.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;
    [[nodiscard]] QJsonObject toJson() const;
};
