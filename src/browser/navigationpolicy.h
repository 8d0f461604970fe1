// Which main-frame navigations browser mode takes over: addresses of DXF files and of the
// land registry's GIS web API are fetched natively instead of being shown.
#pragma once

#include <QString>

class NavigationPolicy
{
public:
    // apiBase: the GIS web API's base address; its host name is what the API test looks for.
    explicit NavigationPolicy(const QString &apiBase);

    // Ends with ".dxf", contains ".dxf?" or names DXF in a format, type, cikti or bicim key.
    [[nodiscard]] static bool isDxfAddress(const QString &url);
    // Contains the API's host name or "megsiswebapi".
    [[nodiscard]] bool isApiAddress(const QString &url) const;
    // Sub-frames are never taken over.
    [[nodiscard]] bool intercepts(const QString &url, bool mainFrame) const;

private:
    QString m_apiHost;
};
