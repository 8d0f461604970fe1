#include "browserprofile.h"

#include "browserlog.h"

#include <algorithm>

#include <QDir>
#include <QQuickWebEngineProfile>
#include <QStringList>
#include <QWebEngineCookieStore>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

// Logs the requests of the web view whose addresses look like downloads. The engine has no
// notice per loaded resource; the request is the closest it offers. Never changes a request.
class ResourceLog final : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString url = info.requestUrl().toString(QUrl::FullyEncoded);
        if (BrowserProfile::isDownloadResource(url))
            qCInfo(lcBrowser).noquote() << "[WebView/resource]" << url;
    }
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
    return !lower.isEmpty() &&
           (lower == QUrl(m_webOrigin).host() || lower == QUrl(m_apiBase).host());
}

bool BrowserProfile::isDownloadResource(const QString &url)
{
    const QString lower = url.toLower();
    static const QStringList signs = {QStringLiteral(".dxf"), QStringLiteral("format=dxf"),
                                      QStringLiteral("/indir"), QStringLiteral("/export"),
                                      QStringLiteral("/download")};
    return std::any_of(signs.cbegin(), signs.cend(),
                       [&lower](const QString &sign) { return lower.contains(sign); });
}

QQuickWebEngineProfile *BrowserProfile::profile()
{
    if (m_profile)
        return m_profile;
    m_profile = new QQuickWebEngineProfile();
    // A named profile is a persistent one: cookies and cache survive the program.
    m_profile->setStorageName(defaultStorageName);
    if (!m_storagePath.isEmpty()) {
        m_profile->setPersistentStoragePath(m_storagePath);
        m_profile->setCachePath(QDir(m_storagePath).filePath(QStringLiteral("cache")));
    }
    m_profile->setOffTheRecord(false);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
    m_profile->setHttpUserAgent(userAgent);

    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &cookie) { m_cookies.add(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &cookie) { m_cookies.remove(cookie); });
    // Cookies of other sites are accepted, whatever the engine's default becomes.
    store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest &) { return true; });

    m_resourceLog = std::make_unique<ResourceLog>();
    m_profile->setUrlRequestInterceptor(m_resourceLog.get());
    qCDebug(lcBrowser) << "web profile" << m_profile->persistentStoragePath();
    return m_profile;
}
