#include "httptransfer.h"

#include "httpexchange.h"
#include "netlog.h"
#include "transfererror.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

bool sameHost(const QUrl &a, const QUrl &b)
{
    return !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

bool isHeader(const QByteArray &name, QByteArrayView wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

bool hasHeader(const HttpHeaderList &headers, QByteArrayView wanted)
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [wanted](const auto &header) { return isHeader(header.first, wanted); });
}

QCoro::Task<HttpResponse> sendOnce(HttpRequest request, TransferLimits limits)
{
    // Deleted later: its signal may still be on the stack when this coroutine moves on.
    const std::unique_ptr<HttpExchange, DeleteLater> exchange(
        new HttpExchange(std::move(request), limits));
    exchange->start();
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::finished);
    if (exchange->failure())
        std::rethrow_exception(exchange->failure());
    co_return exchange->takeResponse();
}

}  // namespace

bool isRedirectStatus(int statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
           statusCode == 308;
}

HttpRequest redirectedRequest(const HttpRequest &first, const HttpRequest &current, int statusCode,
                              const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    const bool wasSecure = current.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if ((scheme != u"http" && scheme != u"https") || (wasSecure && scheme != u"https"))
        throw TransferError::insecureRedirect(target);

    HttpRequest next;
    next.url = target;
    const bool becomesGet =
        statusCode == 303 || ((statusCode == 301 || statusCode == 302) && current.method == "POST");
    next.method = becomesGet ? QByteArrayLiteral("GET") : current.method;
    if (!becomesGet)
        next.body = current.body;

    std::optional<QUrl> referer;
    for (const auto &[name, value] : first.headers) {
        if (isHeader(name, "Referer"))
            referer = QUrl(QString::fromUtf8(value));
    }
    const bool trusted = sameHost(target, first.url) || (referer && sameHost(target, *referer));
    for (const auto &header : first.headers) {
        const QByteArray &name = header.first;
        if (!trusted && (isHeader(name, "Cookie") || isHeader(name, "Referer")))
            continue;
        if (!next.body && isHeader(name, "Content-Type"))
            continue;
        next.headers.append(header);
    }
    return next;
}

namespace {

// The request for the hop after `response`, or nothing when it is not a redirect.
std::optional<HttpRequest> nextHop(const HttpRequest &first, const HttpRequest &current,
                                   const HttpResponse &response, int redirects,
                                   const TransferLimits &limits)
{
    const std::optional<QByteArray> location = response.header("Location");
    const QUrl target =
        location ? current.url.resolved(QUrl(QString::fromUtf8(*location))) : QUrl();
    if (!isRedirectStatus(response.statusCode) || !target.isValid())
        return std::nullopt;
    if (redirects == limits.maxRedirects)
        throw TransferError::tooManyRedirects(limits.maxRedirects);
    HttpRequest next = redirectedRequest(first, current, response.statusCode, target);
    const bool stripped = hasHeader(next.headers, "Cookie") != hasHeader(first.headers, "Cookie") ||
                          hasHeader(next.headers, "Referer") != hasHeader(first.headers, "Referer");
    qCInfo(lcNet).noquote() << "redirect" << response.statusCode << "from"
                            << current.url.toDisplayString() << "to" << target.toDisplayString()
                            << (stripped ? "(without Cookie and Referer)" : "");
    return next;
}

}  // namespace

QCoro::Task<HttpResponse> sendHttp(HttpRequest request, TransferLimits limits)
{
    // GCC 12 mishandles locals that a co_await initialises inside a loop: they live outside.
    const HttpRequest first = request;
    HttpResponse response;
    int redirects = 0;
    for (;;) {
        response = co_await sendOnce(request, limits);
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
