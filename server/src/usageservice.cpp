/*
 * Builds the admin panel's usage report. report takes the period's start and the local UTC offset
 * from the clock, reads the figures in one job on the reports database, and then folds the error
 * texts into kinds with byKind.
 */
#include "usageservice.h"

#include "database.h"
#include "errorkind.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {

constexpr int topErrors = 10;

// The error texts, most frequent first, folded into their kinds.
QList<CountedText> byKind(const QList<CountedText> &texts)
{
    QList<CountedText> kinds;
    QHash<QString, qsizetype> indexOf;
    for (const CountedText &text : texts) {
        // Entries without a text are kept on their own and never merged.
        if (!text.text) {
            kinds.append(text);
            continue;
        }
        const QString kind = ErrorKind::of(*text.text);
        const auto found = indexOf.constFind(kind);
        if (found == indexOf.cend()) {
            indexOf.insert(kind, kinds.size());
            // The first text of a kind is its most frequent.
            kinds.append({kind, text.count, text.text});
        } else {
            kinds[*found].count += text.count;
        }
    }
    for (CountedText &kind : kinds) {
        // An example equal to its kind's name adds nothing, so it is dropped.
        if (kind.example == kind.text)
            kind.example.reset();
    }
    // The sort is stable, so kinds with equal counts keep the order of their most frequent texts.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const CountedText &a, const CountedText &b) { return a.count > b.count; });
    if (kinds.size() > topErrors)
        kinds.resize(topErrors);
    return kinds;
}

}  // namespace

UsageService::UsageService(Database &reports, const Clock &clock)
    : m_reports(reports), m_clock(clock)
{
}

qint64 UsageService::startOfPeriod(qint64 nowMs, int days)
{
    // Example: days 7 on a Wednesday starts at the local midnight of the Thursday before; days 1
    // starts at today's midnight.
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
        return store.usageReport(from, offset, limitText);
    });
    UsageReport report = co_await std::move(job);
    report.errors = byKind(report.errors);
    co_return report;
}
