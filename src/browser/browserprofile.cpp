/*
 * Owns the web engine profile of browser mode: a persistent profile with the program's user agent
 * and languages, created on the first call of profile() or ahead of time by prepareSoon. A request
 * interceptor logs addresses that look like downloads and keeps the method of the last 64
 * requests, which requestMethod answers. The engine's cookie store is mirrored into m_cookies
 * through its added and removed signals, and keepCookies writes cookies back into that store. Host
 * checks and the language flag work without an engine; the flag only has effect if set before the
 * engine starts.
 */
#include "browserprofile.h"

#include "browserlog.h"

#include <algorithm>

#include <QDir>
#include <QQuickWebEngineProfile>
#include <QStringList>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

// Logs the requests of the web view whose addresses look like downloads (the engine has no
// notice per loaded resource; the request is the closest it offers), and keeps the method of
// the last few requests. Never changes a request. Called on the user-interface thread.
class ResourceLog final : public QWebEngineUrlRequestInterceptor
{
public:
    static constexpr qsizetype kept = 64;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString url = info.requestUrl().toString(QUrl::FullyEncoded);
        if (BrowserProfile::isDownloadResource(url))
            qCInfo(lcBrowser).noquote() << "[WebView/resource]" << url;
        // An older entry for the same address is removed first, so each address appears once with
        // its latest method. The oldest entry is dropped only when 64 distinct addresses are
        // already held.
        m_methods.removeIf([&info](const auto &entry) { return entry.first == info.requestUrl(); });
        if (m_methods.size() == kept)
            m_methods.removeFirst();
        m_methods.append({info.requestUrl(), info.requestMethod()});
    }

    [[nodiscard]] std::optional<QByteArray> method(const QUrl &url) const
    {
        // A linear search over at most 64 entries.
        for (const auto &[address, method] : m_methods) {
            if (address == url)
                return method;
        }
        return std::nullopt;
    }

private:
    QList<std::pair<QUrl, QByteArray>> m_methods;
};

BrowserProfile::BrowserProfile(QString webOrigin, QString apiBase, QString storagePath,
                               QObject *parent)
    : QObject(parent),
      m_webOrigin(std::move(webOrigin)),
      m_apiBase(std::move(apiBase)),
      m_storagePath(std::move(storagePath))
{
}

BrowserProfile::~BrowserProfile()
{
    // The engine's profile goes before the interceptor it calls.
    delete m_profile;
}

void BrowserProfile::setEngineLanguage()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A --lang flag already present is kept as it is. Otherwise the flag is appended: an empty
    // value becomes "--lang=tr", and "--foo" becomes "--foo --lang=tr".
    if (flags.contains("--lang="))
        return;
    flags.append(flags.isEmpty() ? "--lang=tr" : " --lang=tr");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

QUrl BrowserProfile::homeUrl() const
{
    return QUrl(m_webOrigin + u'/');
}

QString BrowserProfile::webHost() const
{
    return QUrl(m_webOrigin).host();
}

bool BrowserProfile::isLandRegistryHost(const QString &host) const
{
    const QString lower = host.toLower();
    // An empty host never matches; otherwise the lower-cased host is compared with the hosts of
    // the web origin and of the API base.
    return !lower.isEmpty() &&
           (lower == QUrl(m_webOrigin).host() || lower == QUrl(m_apiBase).host());
}

bool BrowserProfile::isDownloadResource(const QString &url)
{
    // Each sign is a substring of the lower-cased address, so an address containing "/Export?id=1"
    // matches "/export".
    const QString lower = url.toLower();
    static const QStringList signs = {QStringLiteral(".dxf"), QStringLiteral("format=dxf"),
                                      QStringLiteral("/indir"), QStringLiteral("/export"),
                                      QStringLiteral("/download")};
    return std::any_of(signs.cbegin(), signs.cend(),
                       [&lower](const QString &sign) { return lower.contains(sign); });
}

void BrowserProfile::keepCookies(const QList<QNetworkCookie> &cookies, const QUrl &origin)
{
    // Before the engine profile exists, nothing is stored.
    if (!m_profile)
        return;
    for (const QNetworkCookie &cookie : cookies) {
        // A cookie that fails the origin check is logged and not stored.
        if (isCookieFromOrigin(cookie, origin)) {
            m_profile->cookieStore()->setCookie(cookie, origin);
        } else {
            qCWarning(lcBrowser).noquote() << "cookie" << cookie.name() << "for" << cookie.domain()
                                           << "refused from" << origin.host();
        }
    }
}

void BrowserProfile::prepareSoon()
{
    // The timer has this object as its context, so it does not fire once the object is deleted;
    // profile() returns the existing engine profile when there is one.
    QTimer::singleShot(prepareDelay, this, [this] {
        if (!m_profile)
            qCDebug(lcBrowser) << "starting the web engine ahead";
        (void)profile();
    });
}

std::optional<QByteArray> BrowserProfile::requestMethod(const QUrl &url) const
{
    // Empty before the engine profile exists, or for an address not among the last 64 requests.
    return m_resourceLog ? m_resourceLog->method(url) : std::nullopt;
}

QQuickWebEngineProfile *BrowserProfile::profile()
{
    if (m_profile)
        return m_profile;
    // The profile has no parent; the destructor deletes it.
    m_profile = new QQuickWebEngineProfile();
    // A named profile is a persistent one: cookies and cache survive the program.
    m_profile->setStorageName(defaultStorageName);
    // With an empty storage path, the engine keeps its own default locations.
    if (!m_storagePath.isEmpty()) {
        m_profile->setPersistentStoragePath(m_storagePath);
        m_profile->setCachePath(QDir(m_storagePath).filePath(QStringLiteral("cache")));
    }
    m_profile->setOffTheRecord(false);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
    m_profile->setHttpUserAgent(userAgent);
    m_profile->setHttpAcceptLanguage(acceptLanguage);

    QWebEngineCookieStore *store = m_profile->cookieStore();
    // These two connections keep m_cookies in step with every addition to and removal from the
    // engine's store.
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &cookie) { m_cookies.add(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &cookie) { m_cookies.remove(cookie); });
    // Cookies of other sites are accepted, whatever the engine's default becomes.
    store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest &) { return true; });

    // The interceptor is held by a unique_ptr member; the destructor deletes the engine profile
    // first.
    m_resourceLog = std::make_unique<ResourceLog>();
    m_profile->setUrlRequestInterceptor(m_resourceLog.get());
    qCDebug(lcBrowser) << "web profile" << m_profile->persistentStoragePath();
    return m_profile;
}
