#include "integrityprobe.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

std::optional<bool> IntegrityProbe::debuggerAttachedFromProcStatus(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("TracerPid:"))
            continue;
        bool ok = false;
        const qint64 pid = line.mid(int(sizeof("TracerPid:") - 1)).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return pid != 0;
    }
    return std::nullopt;
}

std::optional<bool> IntegrityProbe::debuggerAttached()
{
#if defined(Q_OS_WIN)
    return IsDebuggerPresent() != 0;
#elif defined(Q_OS_LINUX)
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    return debuggerAttachedFromProcStatus(status.readAll());
#else
    return std::nullopt;
#endif
}
