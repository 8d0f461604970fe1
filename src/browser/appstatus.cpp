#include "appstatus.h"

AppStatus AppStatus::loading(const QString &url)
{
    return {AppStatusKind::Loading, QStringLiteral("Yükleniyor: ") + shortUrl(url)};
}

AppStatus AppStatus::pageReady()
{
    return {AppStatusKind::Idle, QStringLiteral("Hazır — sorgu yapın ve DXF indirin")};
}

AppStatus AppStatus::pageFailed(const QString &description)
{
    return {AppStatusKind::Error, QStringLiteral("Sayfa yüklenemedi: ") + description};
}

AppStatus AppStatus::downloading(const QString &url)
{
    return {AppStatusKind::Downloading, QStringLiteral("İndiriliyor: ") + shortUrl(url)};
}

AppStatus AppStatus::fetching()
{
    return {AppStatusKind::Downloading, QStringLiteral("Sunucudan dosya alınıyor…")};
}

AppStatus AppStatus::saved(const QString &fileName)
{
    if (fileName.toLower().endsWith(u".dxf"))
        return {AppStatusKind::Success,
                QStringLiteral("DXF düzeltildi ve kaydedildi: ") + fileName};
    return {AppStatusKind::Success, QStringLiteral("Kaydedildi: ") + fileName};
}

AppStatus AppStatus::downloadFailed(const QString &error)
{
    return {AppStatusKind::Error, QStringLiteral("İndirme başarısız: ") + error};
}

QString shortUrl(const std::optional<QString> &url)
{
    if (!url)
        return {};
    if (url->size() <= 60)
        return *url;
    return url->left(57) + QChar(0x2026);
}
