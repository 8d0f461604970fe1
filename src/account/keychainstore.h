// The secure store of the desktop: the Secret Service on Linux (GNOME Keyring, KWallet),
// the Credential Manager on Windows, the Keychain on macOS. Never a plain-text file: where
// the desktop offers no such service, every operation fails.
#pragma once

#include "securestore.h"

class KeychainStore final : public SecureStore
{
public:
    // service names the program's entries in the desktop's store.
    explicit KeychainStore(QString service);

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

private:
    const QString m_service;
};
