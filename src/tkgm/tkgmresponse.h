// What the land-registry client uses of an HTTP response.
#pragma once

#include <QByteArray>

struct TkgmResponse
{
    int statusCode = 0;
    QByteArray body;
};
