// The device identity that sign-in and telemetry send: an identifier derived from the
// machine's id and name, and a readable label. The "win:" prefix and the "Windows — " label
// are the backend's format on every platform.
#pragma once

#include <QString>

#include <optional>

namespace DeviceIdentity {

// "win:" + machine id + ":" + computer name, or "unknown:" + epoch milliseconds when the
// machine id or the computer name cannot be had.
[[nodiscard]] QString rawIdentifier(const std::optional<QString> &machineId,
                                    const std::optional<QString> &computerName,
                                    qint64 nowMsSinceEpoch);
// The first 32 lower-case hexadecimal characters of the SHA-256 of the raw text as UTF-8.
[[nodiscard]] QString digest(const QString &raw);
// "Windows — " + computer name, or "Bilinmeyen cihaz" without one.
[[nodiscard]] QString label(const std::optional<QString> &computerName);

// The platform's answers: QSysInfo's machine id and host name, nothing when empty.
[[nodiscard]] std::optional<QString> machineId();
[[nodiscard]] std::optional<QString> computerName();

}  // namespace DeviceIdentity
