#include "deviceidentity.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace DeviceIdentity {

QString rawIdentifier(const std::optional<QString> &machineId,
                      const std::optional<QString> &computerName, qint64 nowMsSinceEpoch)
{
    if (!machineId || !computerName)
        return QStringLiteral("unknown:") + QString::number(nowMsSinceEpoch);
    return QStringLiteral("win:") + *machineId + QLatin1Char(':') + *computerName;
}

QString digest(const QString &raw)
{
    const QByteArray hash = QCryptographicHash::hash(raw.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(32));
}

QString label(const std::optional<QString> &computerName)
{
    if (!computerName)
        return QStringLiteral("Bilinmeyen cihaz");
    return QStringLiteral("Windows — ") + *computerName;
}

std::optional<QString> machineId()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(id));
}

std::optional<QString> computerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

}  // namespace DeviceIdentity
