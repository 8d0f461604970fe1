/*
 * Locks a folder against new, removed and renamed entries for the duration of a test. On Linux as
 * root it sets the file system's immutable flag through ioctl, because permission bits do not bind
 * root. Otherwise it drops the owner's write permission and then probes with a file create to see
 * whether the lock holds. The destructor undoes whichever of the two was applied, choosing by
 * m_immutable.
 */
#include "folderlock.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

FolderLock::FolderLock(QString folder) : m_folder(std::move(folder))
{
#ifdef Q_OS_LINUX
    // Root ignores permission bits, so for root only the immutable flag can hold; m_locked simply
    // mirrors whether setting it worked.
    if (::geteuid() == 0) {
        m_immutable = setImmutable(true);
        m_locked = m_immutable;
        return;
    }
#endif
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadUser | QFileDevice::ExeUser;
    m_locked = QFile::setPermissions(m_folder, readOnly);
    // A probe file tells whether the lock really holds (some file systems ignore it).
    if (m_locked) {
        // The probe opening for writing means entries can still be created, so the lock is
        // reported as not held; the probe is removed again so the folder is left as it was.
        QFile probe(m_folder + QStringLiteral("/.lock-probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            m_locked = false;
        }
    }
}

FolderLock::~FolderLock()
{
    // Write permission is added back to the current permissions rather than restoring a saved set,
    // so the other bits stay as they are.
    if (m_immutable)
        setImmutable(false);
    else
        QFile::setPermissions(m_folder, QFileInfo(m_folder).permissions() |
                                            QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

bool FolderLock::setImmutable(bool on)
{
#ifdef Q_OS_LINUX
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // Read-modify-write keeps every other attribute flag the folder already has; only the
    // immutable bit changes, and the descriptor is closed on every path after a successful open.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
#else
    Q_UNUSED(on);
    return false;
#endif
}
