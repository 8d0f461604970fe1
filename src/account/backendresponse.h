// One answer of the backend as the client hands it to its callers: the status and the body,
// undecoded. Callers check the status themselves and read the body as text when they need to.
#pragma once

#include <QByteArray>
#include <QString>

struct BackendResponse
{
    int statusCode = 0;
    QByteArray body;
    // The Content-Type header as received; empty when there was none.
    QByteArray contentType;

    // The body decoded by the charset of the Content-Type: "application/json" without a
    // charset is UTF-8, a declared charset is honoured, anything else without one is Latin-1
    // (as is a charset this program does not know).
    [[nodiscard]] QString text() const;
};
