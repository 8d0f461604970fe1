// The environment integrity probe: tells whether a debugger is attached.
// Its finding is only logged; nothing else depends on it.
#pragma once

#include <QByteArray>
#include <optional>

class IntegrityProbe final
{
public:
    // Reads TracerPid from the text of /proc/self/status; nullopt when the field is missing.
    [[nodiscard]] static std::optional<bool> debuggerAttachedFromProcStatus(
        const QByteArray &status);
    // The platform's answer, or nullopt when the platform gives none.
    [[nodiscard]] static std::optional<bool> debuggerAttached();
};
