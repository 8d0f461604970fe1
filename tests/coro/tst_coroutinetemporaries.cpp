// Temporaries of a co_await expression must be destroyed exactly once. GCC 12 destroys a
// closure twice when the lambda-expression stands inside the co_await expression, alone or
// turned into a std::function (fixed upstream by GCC commit
// 58a7b1e354530d8dfe7d8fb859c8b8b5a9140f1f). The forms the code base uses instead must balance
// every construction with one destruction; the faulty forms stay here so that a compiler update
// shows when the rule can go.
#include <blockingwait.h>

#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>

namespace {

// Counts its copies. Holds no resource, so that a second destruction only shows in the count.
struct Counted
{
    static inline int made = 0;
    static inline int destroyed = 0;
    int value;
    explicit Counted(int v) : value(v) { ++made; }
    Counted(const Counted &other) : value(other.value) { ++made; }
    ~Counted() { ++destroyed; }
};

// Suspends until the event loop turns once, then gives value.
struct Later
{
    int value;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    [[nodiscard]] int await_resume() const noexcept { return value; }
};

// Not a coroutine: takes the callable by value, as a job queue does.
template <typename Fn>
Later callLater(Fn fn)
{
    return Later{fn()};
}

QCoro::Task<int> lambdaInsideAwait()
{
    const Counted counted(1);
    co_return co_await callLater([counted] { return counted.value; });
}

QCoro::Task<int> stdFunctionInsideAwait()
{
    const Counted counted(2);
    co_return co_await callLater(std::function<int()>([counted] { return counted.value; }));
}

QCoro::Task<int> lambdaStoredFirst()
{
    const Counted counted(3);
    auto pending = callLater([counted] { return counted.value; });
    co_return co_await pending;
}

template <typename Fn>
QCoro::Task<int> coroutineTakingClosure(Fn fn)
{
    co_return co_await Later{fn()};
}

QCoro::Task<int> closureIntoCoroutineThenAwaited()
{
    const Counted counted(4);
    QCoro::Task<int> task = coroutineTakingClosure([counted] { return counted.value; });
    co_return co_await std::move(task);
}

QCoro::Task<int> classTemporaryInsideAwait()
{
    const auto byReference = [](const Counted &counted) {
        return Later{counted.value};
    };
    co_return co_await byReference(Counted(5));
}

QCoro::Task<int> localsInLoop()
{
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
        const Counted local(i);
        sum += co_await Later{local.value};
    }
    co_return sum;
}

constexpr bool faultyCompiler =
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ <= 12
    true;
#else
    false;
#endif

}  // namespace

Q_DECLARE_METATYPE(std::function<QCoro::Task<int>()>)

class TestCoroutineTemporaries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCopyDestroyedOnce_data()
    {
        QTest::addColumn<std::function<QCoro::Task<int>()>>("coroutine");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("faultyForm");

        QTest::addRow("lambda inside co_await") << std::function(lambdaInsideAwait) << 1 << true;
        QTest::addRow("std::function inside co_await")
            << std::function(stdFunctionInsideAwait) << 2 << true;
        QTest::addRow("lambda stored, then awaited")
            << std::function(lambdaStoredFirst) << 3 << false;
        QTest::addRow("closure into a coroutine, task awaited by name")
            << std::function(closureIntoCoroutineThenAwaited) << 4 << false;
        QTest::addRow("class temporary inside co_await")
            << std::function(classTemporaryInsideAwait) << 5 << false;
        QTest::addRow("locals in a loop") << std::function(localsInLoop) << 3 << false;
    }

    void everyCopyDestroyedOnce()
    {
        QFETCH(std::function<QCoro::Task<int>()>, coroutine);
        QFETCH(int, expected);
        QFETCH(bool, faultyForm);
        Counted::made = 0;
        Counted::destroyed = 0;
        QCOMPARE(blockingWait(coroutine()), expected);
        if (faultyForm && faultyCompiler)
            QEXPECT_FAIL("", "GCC 12 destroys a closure of a co_await expression twice", Continue);
        QCOMPARE(Counted::destroyed, Counted::made);
    }
};

QTEST_GUILESS_MAIN(TestCoroutineTemporaries)
#include "tst_coroutinetemporaries.moc"
