#include "cookiemirror.h"

#include <QHostAddress>

#include <algorithm>

namespace {

bool domainMatches(const QNetworkCookie &cookie, const QString &host)
{
    const QString domain = cookie.domain().toLower();
    if (!domain.startsWith(u'.'))
        return host == domain;  // a host-only cookie
    const QStringView bare = QStringView(domain).mid(1);
    if (host == bare)
        return true;
    // An address never matches a domain cookie by suffix.
    return host.endsWith(domain) && QHostAddress(host).isNull();
}

QString cookiePath(const QNetworkCookie &cookie)
{
    return cookie.path().startsWith(u'/') ? cookie.path() : QStringLiteral("/");
}

bool pathMatches(const QString &cookiePath, const QString &requestPath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    return cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/';
}

}  // namespace

bool isCookieFromOrigin(const QNetworkCookie &cookie, const QUrl &origin)
{
    const QString scheme = origin.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    if (cookie.isSecure() && scheme != u"https")
        return false;
    const QString host = origin.host().toLower();
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    if (domain.isEmpty() || host == domain)
        return !host.isEmpty();
    return host.endsWith(u'.' + domain) && QHostAddress(host).isNull();
}

void CookieMirror::add(const QNetworkCookie &cookie)
{
    for (Stored &stored : m_cookies) {
        if (stored.cookie.hasSameIdentifier(cookie)) {
            stored.cookie = cookie;  // a replaced cookie keeps its age, as in a browser
            return;
        }
    }
    m_cookies.append({cookie, m_nextOrder++});
}

void CookieMirror::remove(const QNetworkCookie &cookie)
{
    m_cookies.removeIf(
        [&cookie](const Stored &stored) { return stored.cookie.hasSameIdentifier(cookie); });
}

CookieMap CookieMirror::cookiesForUrl(const QUrl &url, const QDateTime &now) const
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return {};
    const QString host = url.host().toLower();
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const bool secure = scheme == u"https";

    QList<const Stored *> matching;
    for (const Stored &stored : m_cookies) {
        const QNetworkCookie &cookie = stored.cookie;
        if (cookie.isSecure() && !secure)
            continue;
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        if (!domainMatches(cookie, host) || !pathMatches(cookiePath(cookie), path))
            continue;
        matching.append(&stored);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Stored *a, const Stored *b) {
        const qsizetype lengthA = cookiePath(a->cookie).size();
        const qsizetype lengthB = cookiePath(b->cookie).size();
        return lengthA != lengthB ? lengthA > lengthB : a->order < b->order;
    });

    CookieMap map;
    for (const Stored *stored : matching)
        map.put(QString::fromUtf8(stored->cookie.name()),
                QString::fromUtf8(stored->cookie.value()));
    return map;
}
