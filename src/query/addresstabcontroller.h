// The state of the address tab: the five-level cascade of the MAKS address register and
// the texts of the selected-address card. Every choice is one `changed` notification and
// gives the fields new loaders.
#pragma once

#include <answercache.h>
#include <tkgmclient.h>
#include <unititem.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

Q_MOC_INCLUDE("unitlistloader.h")

class UnitListLoader;

class AddressTabController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TkgmClient *client READ client WRITE setClient NOTIFY changed)
    // Kept lists shown when the registry refuses for its limit or is out of reach; none
    // keeps nothing.
    Q_PROPERTY(AnswerCache *cache READ cache WRITE setCache NOTIFY changed)
    Q_PROPERTY(QVariant province READ province NOTIFY changed)
    Q_PROPERTY(QVariant district READ district NOTIFY changed)
    Q_PROPERTY(QVariant neighbourhood READ neighbourhood NOTIFY changed)
    Q_PROPERTY(QVariant street READ street NOTIFY changed)
    Q_PROPERTY(QVariant doorNumber READ doorNumber NOTIFY changed)
    Q_PROPERTY(UnitListLoader *provinceLoader READ provinceLoader NOTIFY changed)
    Q_PROPERTY(UnitListLoader *districtLoader READ districtLoader NOTIFY changed)
    Q_PROPERTY(UnitListLoader *neighbourhoodLoader READ neighbourhoodLoader NOTIFY changed)
    Q_PROPERTY(UnitListLoader *streetLoader READ streetLoader NOTIFY changed)
    Q_PROPERTY(UnitListLoader *doorNumberLoader READ doorNumberLoader NOTIFY changed)
    Q_PROPERTY(bool addressComplete READ isAddressComplete NOTIFY changed)
    Q_PROPERTY(QString addressText READ addressText NOTIFY changed)
    Q_PROPERTY(QString coordinateText READ coordinateText NOTIFY changed)

public:
    enum class Level { Province, District, Neighbourhood, Street, DoorNumber };
    Q_ENUM(Level)

    explicit AddressTabController(QObject *parent = nullptr);

    [[nodiscard]] TkgmClient *client() const { return m_client; }
    void setClient(TkgmClient *client);
    [[nodiscard]] AnswerCache *cache() const { return m_cache; }
    void setCache(AnswerCache *cache);

    [[nodiscard]] QVariant province() const { return value(Level::Province); }
    [[nodiscard]] QVariant district() const { return value(Level::District); }
    [[nodiscard]] QVariant neighbourhood() const { return value(Level::Neighbourhood); }
    [[nodiscard]] QVariant street() const { return value(Level::Street); }
    [[nodiscard]] QVariant doorNumber() const { return value(Level::DoorNumber); }
    [[nodiscard]] QVariant value(Level level) const;
    [[nodiscard]] UnitListLoader *provinceLoader() const { return loader(Level::Province); }
    [[nodiscard]] UnitListLoader *districtLoader() const { return loader(Level::District); }
    [[nodiscard]] UnitListLoader *neighbourhoodLoader() const
    {
        return loader(Level::Neighbourhood);
    }
    [[nodiscard]] UnitListLoader *streetLoader() const { return loader(Level::Street); }
    [[nodiscard]] UnitListLoader *doorNumberLoader() const { return loader(Level::DoorNumber); }
    [[nodiscard]] UnitListLoader *loader(Level level) const;

    [[nodiscard]] bool isAddressComplete() const { return m_levels.back().has_value(); }
    // Three lines: province / district, neighbourhood, street, No: door number.
    [[nodiscard]] QString addressText() const;
    // The door number's centroid as "lat, lon" with 6 decimals, or "koordinat yok".
    [[nodiscard]] QString coordinateText() const;

    // Takes a unitItem; the levels below become empty, also when it is the value already held.
    Q_INVOKABLE void choose(AddressTabController::Level level, const QVariant &item);

Q_SIGNALS:
    void changed();

private:
    static constexpr std::size_t levelCount = 5;
    void rebuild();

    QPointer<TkgmClient> m_client;
    QPointer<AnswerCache> m_cache;
    std::array<std::optional<UnitItem>, levelCount> m_levels;
    std::array<UnitListLoader *, levelCount> m_loaders{};
};
