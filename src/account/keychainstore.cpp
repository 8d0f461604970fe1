#include "keychainstore.h"

#include "accountlog.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

// Starts the job and waits for it. The job is ours to delete, so it outlives the wait.
template <typename Job>
QCoro::Task<> run(Job &job)
{
    job.setAutoDelete(false);
    // The plain-text fallback would keep the session's token readable on disk.
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

SecureStoreError failure(const char *operation, const QKeychain::Job &job)
{
    qCWarning(lcAccount).noquote()
        << "[SecureStore]" << operation << job.key() << "failed:" << job.errorString();
    return SecureStoreError(job.errorString());
}

}  // namespace

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await run(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw failure("read", job);
    co_return job.textData();
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await run(job);
    if (job.error() != QKeychain::NoError)
        throw failure("write", job);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw failure("delete", job);
}
