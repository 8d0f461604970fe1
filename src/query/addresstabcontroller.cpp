/*
 * Keeps the five chosen address levels, from province down to door number, and one list loader for
 * each level whose parent is chosen. Every client, cache or choice change goes through rebuild.
 * rebuild drops the old loaders and builds new ones from the province down, stopping at the first
 * level whose parent is unset. Each loader fetches through listUnitsOrCached with the client and
 * cache captured when it was built. choose writes one level and clears every level beneath it, so
 * the held levels form an unbroken run from the province.
 */
#include "addresstabcontroller.h"

#include "unitlistloader.h"

#include <cachedanswers.h>
#include <tkgmclient.h>

namespace {

// The list of each level, from the province down.
constexpr std::array<UnitLevel, 5> levelLists = {
    UnitLevel::MaksProvinces, UnitLevel::MaksDistricts, UnitLevel::MaksNeighbourhoods,
    UnitLevel::Streets,       UnitLevel::DoorNumbers,
};

}  // namespace

AddressTabController::AddressTabController(QObject *parent) : QObject(parent)
{
    // Without a client this only clears the loaders and notifies; the province loader appears once
    // setClient supplies a client.
    rebuild();
}

void AddressTabController::setClient(TkgmClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
    rebuild();
}

void AddressTabController::setCache(AnswerCache *cache)
{
    if (cache == m_cache)
        return;
    m_cache = cache;
    rebuild();
}

QVariant AddressTabController::value(Level level) const
{
    const auto &item = m_levels.at(std::size_t(level));
    return item ? QVariant::fromValue(*item) : QVariant();
}

UnitListLoader *AddressTabController::loader(Level level) const
{
    return m_loaders.at(std::size_t(level));
}

QString AddressTabController::addressText() const
{
    if (!isAddressComplete())
        return {};
    const auto name = [this](Level level) {
        return m_levels.at(std::size_t(level))->name;
    };
    return name(Level::Province) + QStringLiteral(" / ") + name(Level::District) +
           QLatin1Char('\n') + name(Level::Neighbourhood) + QLatin1Char('\n') +
           name(Level::Street) + QStringLiteral(", No: ") + name(Level::DoorNumber);
}

QString AddressTabController::coordinateText() const
{
    const auto &door = m_levels.back();
    // The centroid comes from the chosen door-number item; no door chosen, or no centroid for it,
    // gives the placeholder text.
    const std::optional<QPointF> centre = door ? pointsCentroid(*door) : std::nullopt;
    if (!centre)
        return QStringLiteral("koordinat yok");
    // Latitude is the point's y and longitude its x, so y is written first to give "lat, lon".
    return QString::number(centre->y(), 'f', 6) + QStringLiteral(", ") +
           QString::number(centre->x(), 'f', 6);
}

void AddressTabController::choose(Level level, const QVariant &item)
{
    const auto index = std::size_t(level);
    // A level out of range, or one below an unchosen level, is ignored, which keeps the chosen
    // levels an unbroken run from the province.
    if (index >= levelCount || (index > 0 && !m_levels.at(index - 1)))
        return;
    // Anything that is not a UnitItem, such as an undefined value from QML, clears the level
    // instead.
    if (item.metaType() == QMetaType::fromType<UnitItem>())
        m_levels.at(index) = item.value<UnitItem>();
    else
        m_levels.at(index).reset();
    for (std::size_t below = index + 1; below < levelCount; ++below) m_levels.at(below).reset();
    rebuild();
}

void AddressTabController::rebuild()
{
    // Old loaders go through deleteLater, so a loader still in use during the current event is not
    // destroyed under it; each slot is nulled so no stale pointer is returned.
    for (UnitListLoader *&old : m_loaders) {
        if (old)
            old->deleteLater();
        old = nullptr;
    }
    if (TkgmClient *client = m_client) {
        AnswerCache *cache = m_cache;
        for (std::size_t index = 0; index < levelCount; ++index) {
            // With a province and a district chosen, for example, loaders exist for province,
            // district and neighbourhood; street and door number get none.
            if (index > 0 && !m_levels.at(index - 1))
                break;
            const QString parentId = index > 0 ? m_levels.at(index - 1)->id : QString();
            // The fetch captures raw copies of the client and cache pointers, this level's list
            // kind and the parent's id, which is empty for provinces.
            m_loaders.at(index) =
                new UnitListLoader(UnitListLoader::AnswerFetch(
                                       [client, cache, level = levelLists.at(index), parentId] {
                                           return listUnitsOrCached(client, cache, level, parentId);
                                       }),
                                   this);
        }
    }
    Q_EMIT changed();
}
