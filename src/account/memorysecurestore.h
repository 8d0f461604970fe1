// A secure store that keeps its entries in memory for the life of the object: a session
// that ends with the process. For front ends without a desktop store (the screenshot
// renderer, screen tests that are not about the store).
#pragma once

#include "securestore.h"

#include <QHash>

class MemorySecureStore final : public SecureStore
{
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

private:
    QHash<QString, QString> m_entries;
};
