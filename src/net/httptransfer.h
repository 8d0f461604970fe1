// Sends one request and brings back the whole answer, or fails with a TransferError: within
// the limits' time-out without progress, body and header caps, and with a body exactly as
// long as its Content-Length or chunk framing announced. Redirects are followed here, so that
// each hop is checked and logged. Every hop is an HttpExchange on a connection of its own,
// with nothing from a cookie jar or a cache.
#pragma once

#include "httprequest.h"
#include "transferlimits.h"

#include <QCoro/QCoroTask>

// Any status comes back as an answer; redirects (301, 302, 303, 307, 308 with a Location)
// are followed up to the limit.
[[nodiscard]] QCoro::Task<HttpResponse> sendHttp(HttpRequest request, TransferLimits limits);

// The request for the next hop of a redirect, as sendHttp builds it. Cookie and Referer go
// only to the host of the first request and the Referer's own host: what was gathered for
// the land registry stays with it. 303, and 301 or 302 after a POST, continue as a GET
// without a body. A step from https to anything but https throws TransferError.
[[nodiscard]] HttpRequest redirectedRequest(const HttpRequest &first, const HttpRequest &current,
                                            int statusCode, const QUrl &target);

[[nodiscard]] bool isRedirectStatus(int statusCode);
