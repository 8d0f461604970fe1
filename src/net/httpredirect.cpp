/*
 * Decides whether an answer is a redirect worth following and builds the request for the next hop.
 * nextHop resolves the Location against the current URL, enforces the redirect count and logs the
 * hop. redirectedRequest refuses other schemes and any step down from https, then picks the
 * method, body and headers. Neither keeps state: the caller passes the first request, the current
 * one and the count on every hop.
 */
#include "httpredirect.h"

#include "netlog.h"
#include "transfererror.h"

#include <algorithm>

namespace {

// A URL with no host never counts as the same host, so two empty hosts do not match.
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
    // Security is judged from the hop just made, not the first: an http hop may move up to https,
    // and from then on only https is allowed.
    const bool wasSecure = current.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if ((scheme != u"http" && scheme != u"https") || (wasSecure && scheme != u"https"))
        throw TransferError::insecureRedirect(target);

    HttpRequest next;
    next.url = target;
    // 307 and 308 keep method and body; a 301 or 302 after a GET stays a GET.
    const bool becomesGet =
        statusCode == 303 || ((statusCode == 301 || statusCode == 302) && current.method == "POST");
    next.method = becomesGet ? QByteArrayLiteral("GET") : current.method;
    if (!becomesGet)
        next.body = current.body;

    std::optional<QUrl> referer;
    // With several Referer headers, the last one decides.
    for (const auto &[name, value] : first.headers) {
        if (isHeader(name, "Referer"))
            referer = QUrl(QString::fromUtf8(value));
    }
    const bool trusted = sameHost(target, first.url) || (referer && sameHost(target, *referer));
    // Headers are copied from the first request on every hop, so one dropped on a hop to another
    // host is sent again if a later hop returns to a trusted host.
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

std::optional<HttpRequest> nextHop(const HttpRequest &first, const HttpRequest &current,
                                   const HttpResponse &response, int redirects,
                                   const TransferLimits &limits)
{
    const std::optional<QByteArray> location = response.header("Location");
    const QUrl target =
        location ? current.url.resolved(QUrl(QString::fromUtf8(*location))) : QUrl();
    // A Location that names no host ("https:/x") leads nowhere: the answer is final.
    if (!isRedirectStatus(response.statusCode) || !target.isValid() || target.host().isEmpty())
        return std::nullopt;
    // With maxRedirects 3, the redirects seen at counts 0 to 2 are followed and the one seen at
    // count 3 throws; a limit of 0 refuses the first redirect.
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
