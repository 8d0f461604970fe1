/*
 * Builds the status line's kind and text for each stage of loading a page and downloading a file,
 * shortening long URLs and turning the engine's load error codes into a sentence. Each factory
 * pairs one AppStatusKind with a fixed prefix, and saved() picks its wording from the file's
 * extension.
 */
#include "appstatus.h"

#include <QRegularExpression>

#include <array>
#include <utility>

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
    return {AppStatusKind::Error,
            QStringLiteral("Sayfa yüklenemedi: ") + loadErrorText(description)};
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
    // The suffix test ignores case, so "A.DXF" also gets the repaired-and-saved wording.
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
    // No URL gives an empty text; a URL of up to 60 characters is kept whole.
    if (!url)
        return {};
    if (url->size() <= 60)
        return *url;
    // A longer URL keeps its first 57 characters plus an ellipsis, 58 characters in all, so a
    // 100-character URL becomes 58.
    return url->left(57) + QChar(0x2026);
}

QString loadErrorText(const QString &description)
{
    // Accepts an ERR_ code made of capitals, digits and underscores, with or without the net::
    // prefix; any other description, free text included, is returned unchanged.
    static const QRegularExpression code(QStringLiteral("^(?:net::)?ERR_([A-Z0-9_]+)$"));
    const QRegularExpressionMatch match = code.match(description.trimmed());
    if (!match.hasMatch())
        return description;
    // The engine's network error codes that a page load meets, grouped by what they mean.
    static const std::array<std::pair<QLatin1StringView, const char16_t *>, 22> sentences{{
        {QLatin1StringView("NAME_NOT_RESOLVED"), u"Sunucunun adresi bulunamadı"},
        {QLatin1StringView("NAME_RESOLUTION_FAILED"), u"Sunucunun adresi bulunamadı"},
        {QLatin1StringView("INTERNET_DISCONNECTED"), u"İnternet bağlantısı yok"},
        {QLatin1StringView("NETWORK_CHANGED"), u"Ağ bağlantısı değişti"},
        {QLatin1StringView("CONNECTION_REFUSED"), u"Sunucu bağlantıyı reddetti"},
        {QLatin1StringView("CONNECTION_RESET"), u"Bağlantı sunucu tarafından kesildi"},
        {QLatin1StringView("CONNECTION_CLOSED"), u"Sunucu bağlantıyı beklenmedik biçimde kapattı"},
        {QLatin1StringView("CONNECTION_FAILED"), u"Sunucuyla bağlantı kurulamadı"},
        {QLatin1StringView("CONNECTION_TIMED_OUT"), u"Sunucu zamanında yanıt vermedi"},
        {QLatin1StringView("TIMED_OUT"), u"Sunucu zamanında yanıt vermedi"},
        {QLatin1StringView("ADDRESS_UNREACHABLE"), u"Sunucuya ulaşılamıyor"},
        {QLatin1StringView("EMPTY_RESPONSE"), u"Sunucu boş yanıt verdi"},
        {QLatin1StringView("TOO_MANY_REDIRECTS"), u"Sayfa çok fazla kez yönlendirildi"},
        {QLatin1StringView("PROXY_CONNECTION_FAILED"), u"Vekil sunucuya bağlanılamadı"},
        {QLatin1StringView("SSL_PROTOCOL_ERROR"), u"Güvenli bağlantı kurulamadı"},
        {QLatin1StringView("BAD_SSL_CLIENT_AUTH_CERT"), u"Güvenli bağlantı kurulamadı"},
        {QLatin1StringView("UNSAFE_PORT"), u"Bu bağlantı noktasına erişime izin verilmiyor"},
        {QLatin1StringView("BLOCKED_BY_CLIENT"), u"Sayfa engellendi"},
        {QLatin1StringView("BLOCKED_BY_RESPONSE"), u"Sayfa engellendi"},
        {QLatin1StringView("INVALID_URL"), u"Adres geçersiz"},
        {QLatin1StringView("FILE_NOT_FOUND"), u"Dosya bulunamadı"},
        {QLatin1StringView("HTTP_RESPONSE_CODE_FAILURE"), u"Sunucu bir hata kodu döndürdü"},
    }};
    // The captured name lacks the ERR_ prefix, like the table's keys, and the scan checks every
    // entry.
    const QString name = match.captured(1);
    QString sentence;
    for (const auto &[key, text] : sentences) {
        if (name == key)
            sentence = QString::fromUtf16(text);
    }
    if (sentence.isEmpty()) {
        // A code missing from the table falls back by prefix: CERT_ gets the certificate sentence,
        // SSL_ the secure-connection sentence, and the rest a general one.
        if (name.startsWith(u"CERT_"))
            sentence = QStringLiteral("Sunucunun güvenlik sertifikası geçersiz");
        else if (name.startsWith(u"SSL_"))
            sentence = QStringLiteral("Güvenli bağlantı kurulamadı");
        else
            sentence = QStringLiteral("Bağlantı hatası");
    }
    // The trimmed code follows the sentence in brackets, so net::ERR_TIMED_OUT gives the timeout
    // sentence followed by (net::ERR_TIMED_OUT).
    return sentence + QStringLiteral(" (") + description.trimmed() + u')';
}
