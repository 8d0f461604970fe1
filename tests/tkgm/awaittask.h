// Runs a coroutine to completion inside a test and hands back its result or rethrows its
// exception (QCoro::waitFor would lose it and never return).
#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace detail {
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error,
                      bool &done, QEventLoop &loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = detail::runInto(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
