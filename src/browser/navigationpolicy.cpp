#include "navigationpolicy.h"

#include <QRegularExpression>
#include <QUrl>

NavigationPolicy::NavigationPolicy(const QString &apiBase)
    : m_apiHost(QUrl(apiBase).host().toLower())
{
}

bool NavigationPolicy::isDxfAddress(const QString &url)
{
    static const QRegularExpression formatKey(QStringLiteral("[?&](format|type|cikti|bicim)=dxf"));
    const QString lower = url.toLower();
    return lower.endsWith(u".dxf") || lower.contains(u".dxf?") || lower.contains(formatKey);
}

bool NavigationPolicy::isApiAddress(const QString &url) const
{
    const QString lower = url.toLower();
    // An empty host would be found in every address.
    return (!m_apiHost.isEmpty() && lower.contains(m_apiHost)) || lower.contains(u"megsiswebapi");
}

bool NavigationPolicy::intercepts(const QString &url, bool mainFrame) const
{
    return mainFrame && (isDxfAddress(url) || isApiAddress(url));
}
