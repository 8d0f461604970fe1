// The usage figures of the admin panel, read through a database of their own (a second
// SQLite connection, or the PostgreSQL pool) so that a long report slows nothing else.
#pragma once

#include "clock.h"
#include "records.h"

#include <QCoro/QCoroTask>

class Database;

class UsageService final
{
    Q_DISABLE_COPY_MOVE(UsageService)

public:
    // Part of the land registry's refusal when a day's queries are used up, as the program
    // reports it in "errorMessage".
    static constexpr const char *dailyLimitText = "sorgu limit";

    UsageService(Database &reports, const Clock &clock);

    // The events of the last `days` local days, today included.
    [[nodiscard]] QCoro::Task<UsageReport> report(int days);

    // The first millisecond of the local day `days - 1` days before now's.
    [[nodiscard]] static qint64 startOfPeriod(qint64 nowMs, int days);

private:
    Database &m_reports;
    const Clock &m_clock;
};
