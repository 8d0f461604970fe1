// The platform's per-user protected key-value store, where the session's refresh token and
// the remembered user name are kept. Every operation is awaited; a failure throws
// SecureStoreError.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

class SecureStoreError final : public std::runtime_error
{
public:
    explicit SecureStoreError(const QString &description)
        : std::runtime_error(description.toStdString())
    {
    }
};

class SecureStore
{
public:
    virtual ~SecureStore();

    // The value, or nothing when the key has none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting a key that has no value succeeds.
    [[nodiscard]] virtual QCoro::Task<> remove(QString key) = 0;
};
