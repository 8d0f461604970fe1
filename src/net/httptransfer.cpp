/*
 * Runs a request as a chain of HttpExchange hops: sendOnce makes one exchange and waits for it,
 * and sendHttp repeats that while nextHop returns a further request, passing the first request so
 * every hop's headers come from it.
 */
#include "httptransfer.h"

#include <QCoro/QCoroSignal>
#include "httpexchange.h"
#include "httpredirect.h"
#include "netlog.h"

#include <memory>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QCoro::Task<HttpResponse> sendOnce(HttpRequest request, TransferLimits limits,
                                   QList<QSslCertificate> trustedRoots)
{
    // Deleted later: its signal may still be on the stack when this coroutine moves on.
    const std::unique_ptr<HttpExchange, DeleteLater> exchange(
        new HttpExchange(std::move(request), limits, std::move(trustedRoots)));
    exchange->start();
    // start may finish at once, before anyone listens; waiting for finished then would never end.
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::finished);
    // The exception that ended the exchange leaves through this coroutine, so the caller's
    // co_await throws it.
    if (exchange->failure())
        std::rethrow_exception(exchange->failure());
    co_return exchange->takeResponse();
}

}  // namespace

QCoro::Task<HttpResponse> sendHttp(HttpRequest request, TransferLimits limits,
                                   QList<QSslCertificate> trustedRoots)
{
    // GCC 12 mishandles locals that a co_await initialises inside a loop: they live outside.
    const HttpRequest first = request;
    HttpResponse response;
    int redirects = 0;
    for (;;) {
        response = co_await sendOnce(request, limits, trustedRoots);
        // nextHop throws when the chain grows too long or turns insecure, which ends the transfer.
        std::optional<HttpRequest> next = nextHop(first, request, response, redirects, limits);
        if (!next)
            break;
        request = std::move(*next);
        ++redirects;
    }
    if (redirects > 0)
        qCInfo(lcNet).noquote() << "answer from" << response.url.toDisplayString();
    co_return response;
}
