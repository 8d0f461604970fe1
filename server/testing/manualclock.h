// A clock that tests move by hand: starts at the real time, then changes only when told.
#pragma once

#include "clock.h"

#include <QDateTime>

#include <atomic>
#include <chrono>

class ManualClock final : public Clock
{
public:
    ManualClock() : m_now(QDateTime::currentMSecsSinceEpoch()) {}

    [[nodiscard]] qint64 nowMs() const override { return m_now.load(); }
    void advance(std::chrono::milliseconds by) { m_now += by.count(); }
    void set(qint64 ms) { m_now = ms; }

private:
    std::atomic<qint64> m_now;
};
