/*
 * Builds the messages of TransferError, one factory per kind of failure, each filling its numbers,
 * sizes or host into a fixed text.
 */
#include "transfererror.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Sizes for people: "32 MB", "256 KB", "700 bayt", with the point as the decimal mark.
QString sizeText(qint64 bytes)
{
    // Four significant digits with 'g': 33554432 bytes gives "32 MB", 1536 gives "1.5 KB", and
    // 1000 stays in bytes.
    const auto scaled = [](double value, const char *unit) {
        return QString::number(value, 'g', 4) + QLatin1Char(' ') + QLatin1String(unit);
    };
    if (bytes >= 1024 * 1024)
        return scaled(double(bytes) / (1024 * 1024), "MB");
    if (bytes >= 1024)
        return scaled(double(bytes) / 1024, "KB");
    return QString::number(bytes) + QStringLiteral(" bayt");
}

}  // namespace

// what() returns the message as UTF-8, through toStdString.
TransferError::TransferError(QString message) : std::runtime_error(message.toStdString()) {}

TransferError TransferError::timedOut(std::chrono::milliseconds stallTimeout)
{
    // Whole seconds print without a point: 15000 ms gives "15", 2500 ms gives "2.5".
    const QString seconds = QString::number(double(stallTimeout.count()) / 1000, 'g', 4);
    return TransferError(QStringLiteral("Zaman aşımı: sunucudan %1 saniyedir yanıt gelmiyor. "
                                        "Lütfen tekrar deneyin.")
                             .arg(seconds));
}

TransferError TransferError::tooLarge(qint64 limit)
{
    return TransferError(
        QStringLiteral("Sunucunun yanıtı çok büyük: en çok %1 kabul edilir.").arg(sizeText(limit)));
}

TransferError TransferError::headersTooLarge(qint64 limit)
{
    return TransferError(
        QStringLiteral("Sunucu yanıtının başlıkları çok büyük: en çok %1 kabul edilir.")
            .arg(sizeText(limit)));
}

TransferError TransferError::truncated(qint64 received, std::optional<qint64> announced)
{
    // announced is present only for a Content-Length body, so a chunked or close-framed answer
    // reports just the bytes received.
    if (announced) {
        return TransferError(
            QStringLiteral("Sunucunun yanıtı yarıda kesildi: %1 bayt bildirildi, %2 bayt geldi.")
                .arg(*announced)
                .arg(received));
    }
    return TransferError(
        QStringLiteral("Sunucunun yanıtı yarıda kesildi: %1 bayt geldi.").arg(received));
}

TransferError TransferError::invalidAnswer()
{
    return TransferError(QStringLiteral("Sunucudan geçersiz bir HTTP yanıtı geldi."));
}

TransferError TransferError::noAnswer()
{
    return TransferError(QStringLiteral("Sunucu yanıt vermeden bağlantıyı kapattı."));
}

TransferError TransferError::conflictingLengths(qint64 first, qint64 second)
{
    return TransferError(
        QStringLiteral("Sunucunun yanıtı iki farklı uzunluk bildirdi: %1 ve %2 bayt; yanıt "
                       "kullanılmadı.")
            .arg(first)
            .arg(second));
}

TransferError TransferError::insecureConnection(const QList<QSslError> &errors, const QString &host)
{
    // The most telling fault first: a certificate nobody vouches for makes its name moot.
    static constexpr std::pair<QSslError::SslError, const char *> reasons[] = {
        {QSslError::SelfSignedCertificate, "Sunucunun sertifikası kendinden imzalı"},
        {QSslError::SelfSignedCertificateInChain, "Sunucunun sertifikası kendinden imzalı"},
        {QSslError::UnableToGetLocalIssuerCertificate,
         "Sunucunun sertifikası güvenilen bir makamca verilmemiş"},
        {QSslError::UnableToGetIssuerCertificate,
         "Sunucunun sertifikası güvenilen bir makamca verilmemiş"},
        {QSslError::UnableToVerifyFirstCertificate,
         "Sunucunun sertifikası güvenilen bir makamca verilmemiş"},
        {QSslError::CertificateUntrusted, "Sunucunun sertifikası güvenilen bir makamca verilmemiş"},
        {QSslError::CertificateRevoked, "Sunucunun sertifikası iptal edilmiş"},
        {QSslError::CertificateExpired, "Sunucunun sertifikasının süresi dolmuş"},
        {QSslError::CertificateNotYetValid,
         "Sunucunun sertifikası henüz geçerli değil (bilgisayarın saati doğru mu?)"},
        {QSslError::HostNameMismatch, "Sunucunun sertifikası bu adrese verilmemiş"},
    };
    // With no SSL errors recorded, the message carries only the host.
    if (errors.isEmpty())
        return TransferError(QStringLiteral("Sunucuyla güvenli bağlantı kurulamadı: ") + host);
    QString reason = QStringLiteral("Sunucunun sertifikası doğrulanamadı");
    // The table's order, not the errors' order, picks the reason: errors of HostNameMismatch and
    // SelfSignedCertificate give the self-signed text, which comes earlier. When no entry matches,
    // the general reason above stays.
    for (const auto &candidate : reasons) {
        const QSslError::SslError wanted = candidate.first;
        if (std::any_of(errors.cbegin(), errors.cend(),
                        [wanted](const QSslError &error) { return error.error() == wanted; })) {
            reason = QString::fromUtf8(candidate.second);
            break;
        }
    }
    return TransferError(reason + QStringLiteral("; güvenli bağlantı kurulamadı: ") + host);
}

TransferError TransferError::insecureRedirect(const QUrl &target)
{
    // toDisplayString leaves any password out of the URL shown.
    return TransferError(
        QStringLiteral("Sunucu güvenli bağlantıdan şifresiz bir adrese yönlendirdi; "
                       "yönlendirme izlenmedi: ") +
        target.toDisplayString());
}

TransferError TransferError::tooManyRedirects(int limit)
{
    // limit is the configured maximum; this error comes when one more redirect arrives after it.
    return TransferError(
        QStringLiteral("Sunucu %1 kereden fazla yönlendirdi; istek durduruldu.").arg(limit));
}
