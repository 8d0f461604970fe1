// When a decorative animation may move: while its window is shown, the desktop does not ask
// for reduced motion, and someone has used the window lately. After `restAfter` without input
// it rests; a key, a press, a wheel turn, the pointer moving over the window or the window
// being activated or shown again wakes it. Where a window is drawn in software, each frame of
// an animation costs as much as redrawing the whole window: resting keeps an untouched screen
// from spending a share of a core on decoration.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>

class AmbientMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // The desktop's reduced-motion setting (MotionPreference.reduced): no motion at all.
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)
    // Milliseconds without input after which the motion rests.
    Q_PROPERTY(int restAfter READ restAfter WRITE setRestAfter NOTIFY restAfterChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    // False once it rests for want of input (true while the window is hidden or motion reduced).
    Q_PROPERTY(bool awake READ isAwake NOTIFY runningChanged)

public:
    using Clock = std::function<std::chrono::milliseconds()>;

    explicit AmbientMotion(QObject *parent = nullptr);

    [[nodiscard]] QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    [[nodiscard]] bool reduced() const { return m_reduced; }
    void setReduced(bool reduced);
    [[nodiscard]] int restAfter() const { return m_restAfter; }
    void setRestAfter(int milliseconds);
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool isAwake() const { return m_awake; }

    // A monotonic clock; the steady clock unless a test gives its own.
    void setClock(Clock clock);
    // Someone is there: the rest starts counting again.
    Q_INVOKABLE void wake();
    // Rests when `restAfter` has passed since the last input; the rest timer calls it.
    void checkRest();

Q_SIGNALS:
    void windowChanged();
    void reducedChanged();
    void restAfterChanged();
    void runningChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool windowShown() const;
    void armRestTimer(std::chrono::milliseconds in);
    void update();

    QPointer<QWindow> m_window;
    bool m_reduced = false;
    int m_restAfter = 16000;
    bool m_awake = true;
    bool m_shown = false;
    bool m_running = false;
    Clock m_clock;
    std::chrono::milliseconds m_lastInput{0};
    QTimer m_restTimer;
};
