#include "usageservice.h"

#include "database.h"

#include <QDateTime>

UsageService::UsageService(Database &reports, const Clock &clock)
    : m_reports(reports), m_clock(clock)
{
}

qint64 UsageService::startOfPeriod(qint64 nowMs, int days)
{
    const QDate first = QDateTime::fromMSecsSinceEpoch(nowMs).date().addDays(1 - days);
    return first.startOfDay().toMSecsSinceEpoch();
}

QCoro::Task<UsageReport> UsageService::report(int days)
{
    const qint64 now = m_clock.nowMs();
    const qint64 from = startOfPeriod(now, days);
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
    const QString limitText = QString::fromUtf8(dailyLimitText);
    auto job = m_reports.run([from, offset, limitText](Store &store) {
        return store.usageReport(from, offset, limitText, 10);
    });
    co_return co_await std::move(job);
}
