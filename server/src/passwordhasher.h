// Argon2id password hashes (libsodium's crypto_pwhash_str). Hashing and checking run on a
// pool of their own, a thread or two, so that a burst of sign-ins queues there instead of
// stalling the requests that need no password. A user name that does not exist is checked
// against a dummy hash of the same cost, so both answers take about the same time.
//
// Sign-ins take a place among the checks before they are counted (reserve()); when every place
// is taken the sign-in is turned away at once, so that a flood of attempts cannot make a real
// sign-in wait behind it for long.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

struct HashCost
{
    quint64 iterations = 0;
    quint64 memoryBytes = 0;

    // libsodium's interactive limits (2 passes over 64 MiB): the least a deployment may use.
    [[nodiscard]] static HashCost interactive();
    // The smallest cost libsodium accepts; only for test servers that sign in many times.
    [[nodiscard]] static HashCost cheapest();
};

class PasswordHasher final
{
    Q_DISABLE_COPY_MOVE(PasswordHasher)

public:
    // A place among the password checks, given back when it is destroyed.
    class Place final
    {
    public:
        explicit Place(std::shared_ptr<std::atomic<int>> taken) : m_taken(std::move(taken)) {}
        Place(Place &&other) noexcept = default;
        Place &operator=(Place &&other) noexcept = default;
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        ~Place()
        {
            if (m_taken)
                --*m_taken;
        }

    private:
        std::shared_ptr<std::atomic<int>> m_taken;
    };

    // places: checks that may run or wait at once through reserve(); 0 for no bound.
    PasswordHasher(HashCost cost, int threads, int places = 0);
    ~PasswordHasher();

    // A place for one sign-in's check, or nullopt when all are taken.
    [[nodiscard]] std::optional<Place> reserve();

    [[nodiscard]] QCoro::Task<QString> hash(QString password);
    // True when the password matches the stored hash. Without a stored hash (no such user) the
    // dummy hash is checked and the answer is false.
    [[nodiscard]] QCoro::Task<bool> verify(QString storedHash, QString password);

    // Blocking forms for the admin tool, which has nothing else to do meanwhile.
    [[nodiscard]] QString hashNow(const QString &password) const;
    [[nodiscard]] bool verifyNow(const QString &storedHash, const QString &password) const;

    // Whether a hash was made with a lower cost than the current one.
    [[nodiscard]] bool needsRehash(const QString &storedHash) const;

private:
    HashCost m_cost;
    int m_places = 0;
    std::shared_ptr<std::atomic<int>> m_taken = std::make_shared<std::atomic<int>>(0);
    QString m_dummyHash;
    QThreadPool m_pool;
};
