#include "addresstabcontroller.h"

#include "unitlistloader.h"

#include <tkgmclient.h>

namespace {

using Fetch = QCoro::Task<QList<UnitItem>> (TkgmClient::*)(QString);

// The list operation of each level below the province, given the parent's id.
constexpr std::array<Fetch, 4> childLists = {
    &TkgmClient::listMaksDistricts,
    &TkgmClient::listMaksNeighbourhoods,
    &TkgmClient::listStreets,
    &TkgmClient::listDoorNumbers,
};

}  // namespace

AddressTabController::AddressTabController(QObject *parent) : QObject(parent)
{
    rebuild();
}

void AddressTabController::setClient(TkgmClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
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
    const std::optional<QPointF> centre = door ? pointsCentroid(*door) : std::nullopt;
    if (!centre)
        return QStringLiteral("koordinat yok");
    return QString::number(centre->y(), 'f', 6) + QStringLiteral(", ") +
           QString::number(centre->x(), 'f', 6);
}

void AddressTabController::choose(Level level, const QVariant &item)
{
    const auto index = std::size_t(level);
    if (index >= levelCount || (index > 0 && !m_levels.at(index - 1)))
        return;
    if (item.metaType() == QMetaType::fromType<UnitItem>())
        m_levels.at(index) = item.value<UnitItem>();
    else
        m_levels.at(index).reset();
    for (std::size_t below = index + 1; below < levelCount; ++below) m_levels.at(below).reset();
    rebuild();
}

void AddressTabController::rebuild()
{
    for (UnitListLoader *&old : m_loaders) {
        if (old)
            old->deleteLater();
        old = nullptr;
    }
    if (TkgmClient *client = m_client) {
        m_loaders.front() =
            new UnitListLoader([client] { return client->listMaksProvinces(); }, this);
        for (std::size_t index = 1; index < levelCount; ++index) {
            const auto &parent = m_levels.at(index - 1);
            if (!parent)
                break;
            const Fetch fetch = childLists.at(index - 1);
            m_loaders.at(index) = new UnitListLoader(
                [client, fetch, id = parent->id] { return (client->*fetch)(id); }, this);
        }
    }
    Q_EMIT changed();
}
