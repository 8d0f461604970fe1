#include "ambientmotion.h"

#include <QEvent>
#include <QWindow>

using namespace std::chrono;

AmbientMotion::AmbientMotion(QObject *parent)
    : QObject(parent),
      m_clock([] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()); })
{
    m_restTimer.setSingleShot(true);
    connect(&m_restTimer, &QTimer::timeout, this, &AmbientMotion::checkRest);
    m_lastInput = m_clock();
}

void AmbientMotion::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::visibilityChanged, this, &AmbientMotion::update);
    }
    Q_EMIT windowChanged();
    m_shown = false;
    update();
}

void AmbientMotion::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT reducedChanged();
    update();
}

void AmbientMotion::setRestAfter(int milliseconds)
{
    if (milliseconds == m_restAfter)
        return;
    m_restAfter = milliseconds;
    Q_EMIT restAfterChanged();
    m_restTimer.stop();
    wake();
}

void AmbientMotion::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_restTimer.stop();
    wake();
}

void AmbientMotion::wake()
{
    m_lastInput = m_clock();
    if (!m_awake) {
        m_awake = true;
        update();
    }
    // Input comes many times a second; the timer is only set again when it has gone off.
    if (!m_restTimer.isActive())
        armRestTimer(milliseconds(m_restAfter));
}

void AmbientMotion::checkRest()
{
    const milliseconds idle = m_clock() - m_lastInput;
    const milliseconds limit(m_restAfter);
    if (idle < limit) {
        armRestTimer(limit - idle);
        return;
    }
    m_restTimer.stop();
    if (m_awake) {
        m_awake = false;
        update();
    }
}

bool AmbientMotion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TabletPress:
            case QEvent::FocusIn:
                wake();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool AmbientMotion::windowShown() const
{
    if (!m_window || !m_window->isVisible())
        return false;
    const QWindow::Visibility visibility = m_window->visibility();
    return visibility != QWindow::Minimized && visibility != QWindow::Hidden;
}

void AmbientMotion::armRestTimer(milliseconds in)
{
    m_restTimer.start(std::max(in, milliseconds(1)));
}

void AmbientMotion::update()
{
    const bool shown = windowShown();
    if (shown && !m_shown) {
        // Shown (again): someone brought it up.
        m_lastInput = m_clock();
        m_awake = true;
        armRestTimer(milliseconds(m_restAfter));
    }
    m_shown = shown;
    const bool running = shown && !m_reduced && m_awake;
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}
