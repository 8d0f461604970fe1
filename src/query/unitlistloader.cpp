/*
 * Turns a fetch function into a factory of UnitListRequest objects, and gives each loader its own
 * identity from a counter. A plain list fetch is wrapped so that its list fills a UnitListAnswer.
 */
#include "unitlistloader.h"

#include "unitlistrequest.h"

namespace {

// Pre-incremented, so the first identity is 1; 0 is left for "no loader".
quint64 lastIdentity = 0;

QCoro::Task<UnitListAnswer> asAnswer(QCoro::Task<QList<UnitItem>> list)
{
    UnitListAnswer answer;
    answer.items = co_await std::move(list);
    co_return answer;
}

}  // namespace

UnitListLoader::UnitListLoader(Fetch fetch, QObject *parent)
    : UnitListLoader(AnswerFetch([fetch = std::move(fetch)] { return asAnswer(fetch()); }), parent)
{
}

UnitListLoader::UnitListLoader(AnswerFetch fetch, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_identity(++lastIdentity)
{
}

UnitListRequest *UnitListLoader::load() const
{
    // Each call runs the fetch again.
    return new UnitListRequest(m_fetch());
}
