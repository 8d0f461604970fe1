// Which redirects sendHttp follows and what the next hop carries: each hop is checked here
// before anything is sent, so that neither a Location nor a chain of them can lead a request
// from https to plain text or carry the land registry's cookies to another host.
#pragma once

#include "httprequest.h"
#include "transferlimits.h"

#include <optional>

// 301, 302, 303, 307, 308.
[[nodiscard]] bool isRedirectStatus(int statusCode);

// The request for the next hop of a redirect. Cookie and Referer go only to the host of the
// first request and the Referer's own host: what was gathered for the land registry stays
// with it. 303, and 301 or 302 after a POST, continue as a GET without a body. A step from
// https to anything but https throws TransferError.
[[nodiscard]] HttpRequest redirectedRequest(const HttpRequest &first, const HttpRequest &current,
                                            int statusCode, const QUrl &target);

// The request for the hop after `response` to `current`, or nothing when the answer is final
// (not a redirect, or one whose Location is missing, malformed or names no host). `redirects` is
// how many were followed so far; one more than the limit allows throws TransferError, as
// redirectedRequest does.
[[nodiscard]] std::optional<HttpRequest> nextHop(const HttpRequest &first,
                                                 const HttpRequest &current,
                                                 const HttpResponse &response, int redirects,
                                                 const TransferLimits &limits);
