// Suspends a coroutine until an object emits a signal or is destroyed, whichever comes
// first. The coroutine is resumed from the event loop in both cases, never from inside
// the object's destructor, so a QPointer to the object tells which one happened.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>

template <typename T>
class SignalOrDestruction
{
public:
    SignalOrDestruction(T *object, void (T::*signal)()) : m_object(object), m_signal(signal) {}

    [[nodiscard]] bool await_ready() const noexcept { return m_object.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        const auto resume = [this, waiting] {
            if (m_resumed)
                return;
            m_resumed = true;
            QObject::disconnect(m_emitted);
            QObject::disconnect(m_destroyed);
            QTimer::singleShot(0, [waiting] { waiting.resume(); });
        };
        m_emitted = QObject::connect(m_object.data(), m_signal, m_object.data(), resume);
        m_destroyed = QObject::connect(m_object.data(), &QObject::destroyed, resume);
    }

    void await_resume() const noexcept {}

private:
    QPointer<T> m_object;
    void (T::*m_signal)();
    QMetaObject::Connection m_emitted;
    QMetaObject::Connection m_destroyed;
    bool m_resumed = false;
};
