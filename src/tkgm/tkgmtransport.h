// The one way requests reach the land registry: a GET with a fixed header set, and the
// gate (tkgmgate.h) that turns an answer into JSON or a TkgmApiException.
#pragma once

#include "tkgmgate.h"
#include "tkgmresponse.h"

#include <transferlimits.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <utility>

// The four headers of every request, in this order; the Referer is the web origin plus "/".
[[nodiscard]] QList<std::pair<QByteArray, QByteArray>> tkgmRequestHeaders(const QString &webOrigin);

// One GET with tkgmRequestHeaders and nothing else: no cookies, no cache, no retry, a
// connection of its own. Any status code is returned; everything that keeps a whole answer
// from arriving throws TransferError: the HTTP client's own failures with its text, and the
// limits' time-out without progress, size caps and a body cut short. Redirects are followed,
// the Referer only within the land registry's hosts.
[[nodiscard]] QCoro::Task<TkgmResponse> tkgmGet(QString url, QString webOrigin,
                                                TransferLimits limits);
