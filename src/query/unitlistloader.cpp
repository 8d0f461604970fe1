#include "unitlistloader.h"

#include "unitlistrequest.h"

namespace {
quint64 lastIdentity = 0;
}

UnitListLoader::UnitListLoader(Fetch fetch, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_identity(++lastIdentity)
{
}

UnitListRequest *UnitListLoader::load() const
{
    return new UnitListRequest(m_fetch());
}
