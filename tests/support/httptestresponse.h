// What a test server answers: status, header lines in order, and body.
#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

struct HttpTestResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};
