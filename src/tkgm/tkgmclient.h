// Client of the land registry's GIS web API and the static data of its web application:
// unit lists, the parcel query and parcel download addresses. Stateless apart from the two
// addresses and the transfer limits it is built with; every call is a new request.
#pragma once

#include "parcelfeature.h"
#include "parcelrecord.h"
#include "unititem.h"

#include <transferlimits.h>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The eight unit lists; the first three are the block/parcel tab's, the rest the address tab's.
enum class UnitLevel {
    Provinces,
    Districts,
    Neighbourhoods,
    MaksProvinces,
    MaksDistricts,
    MaksNeighbourhoods,
    Streets,
    DoorNumbers,
};

class TkgmClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TkgmClient)

public:
    // webOrigin without a trailing slash; apiBase ending in "megsiswebapi.v3.1/api/".
    TkgmClient(QString webOrigin, QString apiBase, QObject *parent = nullptr);
    TkgmClient(QString webOrigin, QString apiBase, TransferLimits limits,
               QObject *parent = nullptr);

    // Administrative hierarchy (block/parcel tab); the province list is the web
    // application's static file.
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listProvinces();
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listDistricts(QString provinceId);
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listNeighbourhoods(QString districtId);

    // MAKS address register (address tab).
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listMaksProvinces();
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listMaksDistricts(QString provinceId);
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listMaksNeighbourhoods(QString districtId);
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listStreets(QString neighbourhoodId);
    [[nodiscard]] QCoro::Task<QList<UnitItem>> listDoorNumbers(QString streetId);

    // The list of a level by its parent's id (ignored for the two province lists), and the
    // address it is fetched from.
    [[nodiscard]] QCoro::Task<QList<UnitItem>> list(UnitLevel level, QString parentId);
    [[nodiscard]] QString listUrl(UnitLevel level, const QString &parentId) const;

    // apiBase + "parsel/<id>/<ada>/<parsel>", ada and parsel percent-encoded.
    [[nodiscard]] QString parcelQueryUrl(qint64 neighbourhoodId, const QString &ada,
                                         const QString &parsel) const;
    // ada and parsel are sent as given, each percent-encoded as one path segment.
    [[nodiscard]] QCoro::Task<ParcelRecord> queryParcel(qint64 neighbourhoodId, QString ada,
                                                        QString parsel);
    // The same query, with the parcel's outline kept beside the record.
    [[nodiscard]] QCoro::Task<ParcelFeature> queryParcelFeature(qint64 neighbourhoodId, QString ada,
                                                                QString parsel);

    // Absent unless the record has mahalleId, adaNo and parselNo.
    [[nodiscard]] std::optional<QString> parcelDownloadUrl(const ParcelRecord &record,
                                                           const QString &format) const;
    // "tkgm-parsel-<mahalleId>-<adaNo>-<parselNo>.<format>", characters a file name cannot
    // hold replaced by "_"; absent under the same condition as parcelDownloadUrl.
    [[nodiscard]] static std::optional<QString> parcelFileName(const ParcelRecord &record,
                                                               const QString &format);

    [[nodiscard]] QString webOrigin() const { return m_webOrigin; }
    [[nodiscard]] QString apiBase() const { return m_apiBase; }
    [[nodiscard]] TransferLimits limits() const { return m_limits; }

private:
    [[nodiscard]] QCoro::Task<QList<UnitItem>> fetchList(QString url);

    const QString m_webOrigin;
    const QString m_apiBase;
    const TransferLimits m_limits;
};
