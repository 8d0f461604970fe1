// A copy of the web profile's cookie store, kept from the store's own notices of added and
// removed cookies since the profile was created (the engine offers no way to list the
// store). Answers which cookies a browser would send to an address, HttpOnly ones
// included: page scripts cannot read those, which is why the native side keeps them.
#pragma once

#include "cookiemap.h"

#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QUrl>

// Whether a browser keeps a cookie that an answer from origin set: only from http(s), a Domain
// attribute only for the answering host or a domain above it (never by suffix for an address),
// Secure only over https. Anything else would let one site plant cookies for another.
[[nodiscard]] bool isCookieFromOrigin(const QNetworkCookie &cookie, const QUrl &origin);

class CookieMirror
{
public:
    // A cookie with the same name, domain and path is replaced.
    void add(const QNetworkCookie &cookie);
    void remove(const QNetworkCookie &cookie);

    // The cookies a browser sends to url at `now`: domain, path, secure flag and expiry
    // checked, longer paths first, then the older cookie first. Of two cookies with one
    // name the later one's value wins. Anything but http(s) gives none.
    [[nodiscard]] CookieMap cookiesForUrl(
        const QUrl &url, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    struct Stored
    {
        QNetworkCookie cookie;
        quint64 order;
    };

    QList<Stored> m_cookies;
    quint64 m_nextOrder = 0;
};
