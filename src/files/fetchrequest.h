// One download for FileOutput::fetchAndSave: an HTTP request, or in-memory data that the
// web page handed over as a data address (method "BLOB" with the address as body).
#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct FetchRequest
{
    QString referer;
    // Wins over every name the server or the address suggests.
    std::optional<QString> fileName = std::nullopt;
    // For in-memory data the page's address, used only in messages.
    QString url;
    // "POST" (any letter case) posts the body; "BLOB" with a body decodes it; else GET.
    QString method = QStringLiteral("GET");
    std::optional<QString> body = std::nullopt;
    // Sent as one Cookie header in this order.
    std::optional<QList<std::pair<QString, QString>>> cookies = std::nullopt;
};
