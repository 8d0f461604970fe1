// Browser mode's web engine profile and what lives as long as it: its settings (user agent,
// language, disk cache, persistent cookies, the user scripts), the copy of its cookie store and
// the log of the engine's requests. Created once in main(); the engine's profile itself on
// first use or when prepare() is called, never while nobody asks. Knows the land registry's two
// sites, whose pages alone may hand downloads to the program.
#pragma once

#include "cookiemirror.h"

#include <QObject>
#include <QQuickWebEngineProfile>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class ResourceLog;

class BrowserProfile final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserProfile)
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)
    Q_PROPERTY(QUrl homeUrl READ homeUrl CONSTANT)
    Q_PROPERTY(QString webHost READ webHost CONSTANT)

public:
    static inline const QString userAgent = QStringLiteral(
        "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/130.0.6723.0 Mobile Safari/537.36 ZemvistaApp/1.0");
    static inline const QString defaultStorageName = QStringLiteral("zemvista");
    // The language of the engine's own pages and of every request: the program's, whatever the
    // desktop's is.
    static inline const QString acceptLanguage = QStringLiteral("tr-TR,tr;q=0.9");

    // webOrigin without a trailing slash; apiBase ending in "megsiswebapi.v3.1/api/". An
    // empty storagePath keeps the engine's own place for the profile's storage.
    BrowserProfile(QString webOrigin, QString apiBase, QString storagePath = {},
                   QObject *parent = nullptr);
    ~BrowserProfile() override;

    // Before the web engine starts: its own pages (connection errors and the like) in Turkish,
    // whatever the desktop's language; a language given on the engine's command line wins.
    static void setEngineLanguage();

    [[nodiscard]] QString webOrigin() const { return m_webOrigin; }
    [[nodiscard]] QString apiBase() const { return m_apiBase; }
    // webOrigin followed by "/".
    [[nodiscard]] QUrl homeUrl() const;
    [[nodiscard]] QString webHost() const;
    // The host of webOrigin or of apiBase.
    [[nodiscard]] bool isLandRegistryHost(const QString &host) const;
    // Resources whose address looks like a download are logged as the web view requests them.
    [[nodiscard]] static bool isDownloadResource(const QString &url);
    // The method of the engine's last request for this address, if it sent one: a download
    // the engine started can be asked for again only if its request was a GET. Answers that
    // never came from the network (a service worker's, in-memory data) have none.
    [[nodiscard]] std::optional<QByteArray> requestMethod(const QUrl &url) const;

    // Created on first use.
    [[nodiscard]] QQuickWebEngineProfile *profile();
    // Starts the web engine ahead of the first use of the profile (the engine's start is the
    // larger part of opening browser mode), half a second from now: for a screen that has just
    // come and waits for the user.
    Q_INVOKABLE void prepareSoon();
    static constexpr std::chrono::milliseconds prepareDelay{500};
    // Cookies that an answer fetched for the web view set, into the web view's store, as the
    // engine would have kept them from origin (the address that answered): others are refused.
    void keepCookies(const QList<QNetworkCookie> &cookies, const QUrl &origin);
    [[nodiscard]] CookieMirror &cookies() { return m_cookies; }

private:
    const QString m_webOrigin;
    const QString m_apiBase;
    const QString m_storagePath;
    CookieMirror m_cookies;
    std::unique_ptr<ResourceLog> m_resourceLog;
    QQuickWebEngineProfile *m_profile = nullptr;
};
