/*
 * Hashes and checks passwords in libsodium's Argon2id string format, running each job on the
 * hasher's own thread pool, whose threads each lower their own priority once. reserve() bounds
 * sign-ins through an atomic counter shared with every Place, which gives its place back when
 * destroyed, so a Place may outlive the hasher. verify() always runs one full check, against the
 * dummy hash when no hash is stored, and only a stored hash can answer true. The Now forms do the
 * same work on the calling thread.
 */
#include "passwordhasher.h"

#include "crypto.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sodium.h>

#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

HashCost HashCost::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::cheapest()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

namespace {

// A hash takes a core for a tenth of a second or more. The hashing threads yield to the rest
// of the service (nice 10), so that a burst of sign-ins slows sign-ins, not every request.
void yieldToRequests()
{
#ifdef Q_OS_LINUX
    // thread_local keeps the flag per pool thread, so each thread calls setpriority once; with
    // PRIO_PROCESS and a thread id, Linux changes that thread's nice value alone.
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    }
#endif
}

QString makeHash(const HashCost &cost, const QString &password)
{
    QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES holds the whole NUL-terminated string, which is plain ASCII, so
    // fromLatin1 below reads it unchanged.
    char out[crypto_pwhash_STRBYTES];
    const int status = crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                                         cost.iterations, size_t(cost.memoryBytes));
    // The UTF-8 copy of the password is wiped on both the success and the failure path, before the
    // throw.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (status != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool checkHash(const QString &storedHash, const QString &password)
{
    const QByteArray hash = storedHash.toLatin1();
    QByteArray utf8 = password.toUtf8();
    const bool ok =
        crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

}  // namespace

PasswordHasher::PasswordHasher(HashCost cost, int threads, int places)
    : m_cost(cost), m_places(places)
{
    m_pool.setMaxThreadCount(qMax(1, threads));
    // Threads never expire, so each keeps its lowered priority and its thread_local flag for the
    // life of the pool.
    m_pool.setExpiryTimeout(-1);
    // Nobody knows this password, so checking against it never succeeds.
    m_dummyHash = makeHash(m_cost, Crypto::randomToken());
}

PasswordHasher::~PasswordHasher()
{
    // Queued jobs run on m_pool; waiting lets them finish before the pool and the other members
    // are destroyed.
    m_pool.waitForDone();
}

std::optional<PasswordHasher::Place> PasswordHasher::reserve()
{
    if (m_places > 0) {
        int taken = m_taken->load();
        // On failure compare_exchange_weak reloads taken, so the bound is checked again against
        // the latest count; e.g. with places 2 and taken 1, of two racing callers one moves it to
        // 2 and the other then sees 2 and gets nullopt.
        do {
            if (taken >= m_places)
                return std::nullopt;
        } while (!m_taken->compare_exchange_weak(taken, taken + 1));
    } else {
        // Without a bound the count still moves, so each Place's decrement stays balanced.
        ++*m_taken;
    }
    return Place(m_taken);
}

QCoro::Task<QString> PasswordHasher::hash(QString password)
{
    // The lambda gets its own copy of the cost and the moved password, so the pool thread reads no
    // member of the hasher.
    const HashCost cost = m_cost;
    auto job = QtConcurrent::run(&m_pool, [cost, password = std::move(password)] {
        yieldToRequests();
        return makeHash(cost, password);
    });
    co_return co_await std::move(job);
}

QCoro::Task<bool> PasswordHasher::verify(QString storedHash, QString password)
{
    // An empty stored hash means no such user: the dummy hash has the same cost, so the check
    // takes about as long, and the result is forced false below.
    const bool known = !storedHash.isEmpty();
    QString hash = known ? std::move(storedHash) : m_dummyHash;
    auto job = QtConcurrent::run(&m_pool, [hash = std::move(hash), password = std::move(password)] {
        yieldToRequests();
        return checkHash(hash, password);
    });
    const bool match = co_await std::move(job);
    co_return known &&match;
}

QString PasswordHasher::hashNow(const QString &password) const
{
    return makeHash(m_cost, password);
}

bool PasswordHasher::verifyNow(const QString &storedHash, const QString &password) const
{
    return checkHash(storedHash.isEmpty() ? m_dummyHash : storedHash, password) &&
           !storedHash.isEmpty();
}

bool PasswordHasher::needsRehash(const QString &storedHash) const
{
    const QByteArray hash = storedHash.toLatin1();
    // A nonzero result covers both a hash made with other parameters and one libsodium cannot
    // parse, so both count as needing a rehash.
    return crypto_pwhash_str_needs_rehash(hash.constData(), m_cost.iterations,
                                          size_t(m_cost.memoryBytes)) != 0;
}
