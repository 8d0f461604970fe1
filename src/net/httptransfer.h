// Sends one request and brings back the whole answer, or fails with a TransferError: within
// the limits' time-out without progress, body and header caps, and with a body exactly as
// long as its Content-Length or chunk framing announced. Redirects are followed here, so that
// each hop is checked and logged. Every hop is an HttpExchange on a connection of its own,
// with nothing from a cookie jar or a cache.
#pragma once

#include "httpredirect.h"
#include "httprequest.h"
#include "transferlimits.h"

#include <QList>
#include <QSslCertificate>

#include <QCoro/QCoroTask>

// Any status comes back as an answer; redirects (301, 302, 303, 307, 308 with a Location)
// are followed up to the limit. An https server must show a certificate for its host name
// that leads to one of `trustedRoots`, or to one of the system's when none are given.
[[nodiscard]] QCoro::Task<HttpResponse> sendHttp(HttpRequest request, TransferLimits limits,
                                                 QList<QSslCertificate> trustedRoots = {});
