#include "transfererror.h"

#include <QUrl>

namespace {

// Sizes for people: "32 MB", "256 KB", "700 bayt", with the point as the decimal mark.
QString sizeText(qint64 bytes)
{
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

TransferError::TransferError(QString message) : std::runtime_error(message.toStdString()) {}

TransferError TransferError::timedOut(std::chrono::milliseconds stallTimeout)
{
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
    if (announced) {
        return TransferError(
            QStringLiteral("Sunucunun yanıtı yarıda kesildi: %1 bayt bildirildi, %2 bayt geldi.")
                .arg(*announced)
                .arg(received));
    }
    return TransferError(
        QStringLiteral("Sunucunun yanıtı yarıda kesildi: %1 bayt geldi.").arg(received));
}

TransferError TransferError::insecureRedirect(const QUrl &target)
{
    return TransferError(
        QStringLiteral("Sunucu güvenli bağlantıdan şifresiz bir adrese yönlendirdi; "
                       "yönlendirme izlenmedi: ") +
        target.toDisplayString());
}

TransferError TransferError::tooManyRedirects(int limit)
{
    return TransferError(
        QStringLiteral("Sunucu %1 kereden fazla yönlendirdi; istek durduruldu.").arg(limit));
}
