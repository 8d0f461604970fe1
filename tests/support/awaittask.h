// Runs a coroutine to its end in a nested event loop and gives its value or, when it
// raised, the error's text form, so that a test can compare either.
#pragma once

#include "blockingwait.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

template <typename T>
struct TaskOutcome
{
    std::optional<T> value;
    QString error;  // the what() of the exception, empty when the task gave a value
};

namespace detail {

template <typename T>
QCoro::Task<TaskOutcome<T>> captureOutcome(QCoro::Task<T> task)
{
    // GCC 12 miscompiles co_await inside a braced initializer: keep it a statement of its own.
    TaskOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

}  // namespace detail

template <typename T>
[[nodiscard]] TaskOutcome<T> awaitTask(QCoro::Task<T> task)
{
    return blockingWait(detail::captureOutcome(std::move(task)));
}

namespace detail {
inline QCoro::Task<QString> captureFailure(QCoro::Task<> task)
{
    QString failure;
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    co_return failure;
}
}  // namespace detail

// Runs a coroutine without a value to its end; the error's text form, empty when it succeeded.
[[nodiscard]] inline QString awaitFailure(QCoro::Task<> task)
{
    return blockingWait(detail::captureFailure(std::move(task)));
}
