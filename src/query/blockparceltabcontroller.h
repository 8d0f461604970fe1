// The state and actions of the block/parcel tab: the province, district and neighbourhood
// cascade, the ada and parsel texts, the can-query rule and the parcel query itself. Every
// change is one `changed` notification and gives the three fields new loaders.
#pragma once

#include "queryreport.h"

#include <answercache.h>
#include <parcelrecord.h>
#include <telemetry.h>
#include <tkgmclient.h>
#include <unititem.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

Q_MOC_INCLUDE("unitlistloader.h")

class UnitListLoader;

class BlockParcelTabController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TkgmClient *client READ client WRITE setClient NOTIFY changed)
    // Kept lists and records shown when the registry refuses for its limit or is out of
    // reach; none keeps nothing.
    Q_PROPERTY(AnswerCache *cache READ cache WRITE setCache NOTIFY changed)
    // Where every query is reported; none reports nothing.
    Q_PROPERTY(Telemetry *telemetry READ telemetry WRITE setTelemetry NOTIFY changed)
    Q_PROPERTY(QVariant province READ province NOTIFY changed)
    Q_PROPERTY(QVariant district READ district NOTIFY changed)
    Q_PROPERTY(QVariant neighbourhood READ neighbourhood NOTIFY changed)
    Q_PROPERTY(UnitListLoader *provinceLoader READ provinceLoader NOTIFY changed)
    Q_PROPERTY(UnitListLoader *districtLoader READ districtLoader NOTIFY changed)
    Q_PROPERTY(UnitListLoader *neighbourhoodLoader READ neighbourhoodLoader NOTIFY changed)
    Q_PROPERTY(QString adaText READ adaText WRITE setAdaText NOTIFY changed)
    Q_PROPERTY(QString parselText READ parselText WRITE setParselText NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool canQuery READ canQuery NOTIFY changed)
    Q_PROPERTY(bool queryEnabled READ isQueryEnabled NOTIFY changed)

public:
    explicit BlockParcelTabController(QObject *parent = nullptr);

    [[nodiscard]] TkgmClient *client() const { return m_client; }
    void setClient(TkgmClient *client);
    [[nodiscard]] AnswerCache *cache() const { return m_cache; }
    void setCache(AnswerCache *cache);
    [[nodiscard]] Telemetry *telemetry() const { return m_telemetry; }
    void setTelemetry(Telemetry *telemetry);

    [[nodiscard]] QVariant province() const;
    [[nodiscard]] QVariant district() const;
    [[nodiscard]] QVariant neighbourhood() const;
    [[nodiscard]] UnitListLoader *provinceLoader() const { return m_provinceLoader; }
    [[nodiscard]] UnitListLoader *districtLoader() const { return m_districtLoader; }
    [[nodiscard]] UnitListLoader *neighbourhoodLoader() const { return m_neighbourhoodLoader; }

    [[nodiscard]] QString adaText() const { return m_adaText; }
    void setAdaText(const QString &text);
    [[nodiscard]] QString parselText() const { return m_parselText; }
    void setParselText(const QString &text);

    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool hasError() const { return m_errorText.has_value(); }
    [[nodiscard]] QString errorText() const { return m_errorText.value_or(QString()); }
    // A neighbourhood whose id reads as an integer, and ada and parsel not blank.
    [[nodiscard]] bool canQuery() const;
    [[nodiscard]] bool isQueryEnabled() const { return canQuery() && !m_busy; }

    // Each takes a unitItem and clears the levels below.
    Q_INVOKABLE void chooseProvince(const QVariant &item);
    Q_INVOKABLE void chooseDistrict(const QVariant &item);
    Q_INVOKABLE void chooseNeighbourhood(const QVariant &item);

    // Runs the query when the tab can; the outcome is `parcelFound` or the error text.
    Q_INVOKABLE void runQuery();
    QCoro::Task<> query();

    // An optional sign and digits, surrounding white space ignored.
    [[nodiscard]] static std::optional<qint64> integerId(const QString &id);

Q_SIGNALS:
    void changed();
    // A query succeeded; the record is a ParcelRecord for the detail view, the geometry its
    // ParcelGeometry or nothing. The cache mark is empty unless the answer cache stood in for
    // the registry.
    void parcelFound(const QVariant &record, const QVariant &geometry, const QString &cacheMark);

private:
    [[nodiscard]] static QCoro::Task<> sendQueryReport(QPointer<Telemetry> telemetry,
                                                       QueryReport report);
    [[nodiscard]] QueryReport reportOfChoices(QueryReport report) const;
    void rebuild();

    QPointer<TkgmClient> m_client;
    QPointer<AnswerCache> m_cache;
    QPointer<Telemetry> m_telemetry;
    std::optional<UnitItem> m_province;
    std::optional<UnitItem> m_district;
    std::optional<UnitItem> m_neighbourhood;
    QString m_adaText;
    QString m_parselText;
    bool m_busy = false;
    std::optional<QString> m_errorText;
    UnitListLoader *m_provinceLoader = nullptr;
    UnitListLoader *m_districtLoader = nullptr;
    UnitListLoader *m_neighbourhoodLoader = nullptr;
};
