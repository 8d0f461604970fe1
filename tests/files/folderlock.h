// Makes a folder refuse new, removed and renamed entries while the files already in it stay
// writable: write permission off for ordinary users, the immutable attribute for root.
#pragma once

#include <QString>

class FolderLock
{
public:
    explicit FolderLock(QString folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False when this file system or user cannot lock it; the test should then skip.
    [[nodiscard]] bool isLocked() const { return m_locked; }

private:
    bool setImmutable(bool on);

    const QString m_folder;
    bool m_locked = false;
    bool m_immutable = false;
};
