// Where the service's time comes from: the system clock in the program, a clock that tests
// move by hand so that expiry and rate-limit windows can be crossed without sleeping.
#pragma once

#include <QtGlobal>

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    [[nodiscard]] qint64 nowMs() const override;
};
