/*
 * Builds the land-registry request URLs and turns the answers into unit lists and parcel features.
 * Every list method goes through list, listUrl and fetchList; the parcel queries go through
 * parcelQueryUrl and queryParcelFeature. Each fetch copies the origin and limits, awaits tkgmGet,
 * and lets acceptTkgmResponse turn a refused answer into an error worded by the status message
 * builder it is given. The download URL and the file name both come from the same three record
 * fields, and both are absent when any of them is missing.
 */
#include "tkgmclient.h"

#include "textrules.h"
#include "tkgmapiexception.h"
#include "tkgmtransport.h"
#include "tkgmtypeerror.h"
#include "unitlist.h"

#include <cleanfilename.h>

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

QString listStatusMessage(int statusCode, const QString &classification)
{
    // Status 503 with classification "X" gives "503: X".
    return QString::number(statusCode) + QStringLiteral(": ") + classification;
}

QString parcelStatusMessage(int statusCode, const QString &classification)
{
    // The same status and classification, under the parcel query's own Turkish prefix in
    // parentheses form.
    return QStringLiteral("Parsel sorgusu başarısız (") + QString::number(statusCode) +
           QStringLiteral("): ") + classification;
}

bool hasDownloadIds(const ParcelRecord &record)
{
    // Only presence counts here; an empty adaNo or parselNo text still passes.
    return record.mahalleId && record.adaNo && record.parselNo;
}

}  // namespace

// Delegates with TransferLimits::forRecords() as the default limits.
TkgmClient::TkgmClient(QString webOrigin, QString apiBase, QObject *parent)
    : TkgmClient(std::move(webOrigin), std::move(apiBase), TransferLimits::forRecords(), parent)
{
}

TkgmClient::TkgmClient(QString webOrigin, QString apiBase, TransferLimits limits, QObject *parent)
    : QObject(parent),
      m_webOrigin(std::move(webOrigin)),
      m_apiBase(std::move(apiBase)),
      m_limits(limits)
{
}

QCoro::Task<QList<UnitItem>> TkgmClient::fetchList(QString url)
{
    // Copied before the first suspension: the client may be gone when the answer arrives.
    const QString webOrigin = m_webOrigin;
    // The limits are copied for the same reason, since the member may be gone after the await.
    const TransferLimits limits = m_limits;
    const TkgmResponse response = co_await tkgmGet(url, webOrigin, limits);
    // acceptTkgmResponse gets listStatusMessage to word a failure; its exceptions and those of
    // readUnitList leave through the returned task.
    co_return readUnitList(acceptTkgmResponse(response, listStatusMessage));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listProvinces()
{
    // Top-level lists pass an empty parent id, which listUrl does not use for these levels.
    return list(UnitLevel::Provinces, QString());
}

QCoro::Task<QList<UnitItem>> TkgmClient::listDistricts(QString provinceId)
{
    return list(UnitLevel::Districts, std::move(provinceId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listNeighbourhoods(QString districtId)
{
    return list(UnitLevel::Neighbourhoods, std::move(districtId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listMaksProvinces()
{
    return list(UnitLevel::MaksProvinces, QString());
}

QCoro::Task<QList<UnitItem>> TkgmClient::listMaksDistricts(QString provinceId)
{
    return list(UnitLevel::MaksDistricts, std::move(provinceId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listMaksNeighbourhoods(QString districtId)
{
    return list(UnitLevel::MaksNeighbourhoods, std::move(districtId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listStreets(QString neighbourhoodId)
{
    return list(UnitLevel::Streets, std::move(neighbourhoodId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listDoorNumbers(QString streetId)
{
    return list(UnitLevel::DoorNumbers, std::move(streetId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::list(UnitLevel level, QString parentId)
{
    // list is a plain function, so the URL is built from the current bases at the moment of the
    // call.
    return fetchList(listUrl(level, parentId));
}

QString TkgmClient::listUrl(UnitLevel level, const QString &parentId) const
{
    // The parent id is percent-encoded as one component, so "12/3" becomes "12%2F3" and stays a
    // single path segment.
    const auto under = [this, &parentId](QLatin1StringView path) {
        return m_apiBase + path + percentEncodeComponent(parentId);
    };
    switch (level) {
        case UnitLevel::Provinces:
            // Provinces come from a static file under the web origin, not from the API base, and
            // take no parent.
            return m_webOrigin +
                   QStringLiteral("/app/modules/administrativeQuery/data/ilListe.json");
        case UnitLevel::Districts:
            return under("idariYapi/ilceListe/"_L1);
        case UnitLevel::Neighbourhoods:
            return under("idariYapi/mahalleListe/"_L1);
        case UnitLevel::MaksProvinces:
            // This level takes no parent and its path has no trailing slash.
            return m_apiBase + QStringLiteral("maksIdariYapi/illiste");
        case UnitLevel::MaksDistricts:
            return under("maksIdariYapi/ilceliste/"_L1);
        case UnitLevel::MaksNeighbourhoods:
            return under("maksIdariYapi/mahalleliste/"_L1);
        case UnitLevel::Streets:
            return under("maksIdariYapi/yolListe/"_L1);
        case UnitLevel::DoorNumbers:
            return under("maksIdariYapi/numaratajListe/"_L1);
    }
    // Each UnitLevel value returns above, so only a value outside the enum could reach this point.
    Q_UNREACHABLE();
    return {};
}

QString TkgmClient::parcelQueryUrl(qint64 neighbourhoodId, const QString &ada,
                                   const QString &parsel) const
{
    // Neighbourhood 150, ada "101" and parsel "5" give the API base followed by
    // "parsel/150/101/5".
    return m_apiBase + QStringLiteral("parsel/") + QString::number(neighbourhoodId) +
           QLatin1Char('/') + percentEncodeComponent(ada) + QLatin1Char('/') +
           percentEncodeComponent(parsel);
}

QCoro::Task<ParcelRecord> TkgmClient::queryParcel(qint64 neighbourhoodId, QString ada,
                                                  QString parsel)
{
    // The geometry is dropped, and the record is the same one that queryParcelFeature reads.
    ParcelFeature feature =
        co_await queryParcelFeature(neighbourhoodId, std::move(ada), std::move(parsel));
    co_return std::move(feature.record);
}

QCoro::Task<ParcelFeature> TkgmClient::queryParcelFeature(qint64 neighbourhoodId, QString ada,
                                                          QString parsel)
{
    // The URL is built, and the origin and limits copied, before the await, as in fetchList.
    const QString url = parcelQueryUrl(neighbourhoodId, ada, parsel);
    const QString webOrigin = m_webOrigin;
    const TransferLimits limits = m_limits;
    const TkgmResponse response = co_await tkgmGet(url, webOrigin, limits);
    const QJsonValue value = acceptTkgmResponse(response, parcelStatusMessage);
    // An accepted answer that is not one object, such as an array or null, becomes a user-facing
    // refusal and not a type error.
    if (!value.isObject())
        throw TkgmApiException(QStringLiteral("Sunucu bu sorguda parsel bilgisi döndürmedi."));
    const QJsonObject feature = value.toObject();
    const QJsonValue properties = feature.value(QLatin1String("properties"));
    ParcelFeature result;
    // Missing or null properties leave every record field absent; any other type throws
    // TkgmTypeError with that value's text form.
    if (properties.isObject())
        result.record = ParcelRecord::fromJson(properties.toObject());
    else if (!properties.isUndefined() && !properties.isNull())
        throw TkgmTypeError(QStringLiteral("\"properties\" of the parcel is not an object: ") +
                            jsonValueText(properties).value_or(QString()));
    // The outline never fails the query; an unusable geometry only leaves result.geometry empty.
    result.geometry = ParcelFeature::readGeometry(feature.value(QLatin1String("geometry")));
    co_return result;
}

std::optional<QString> TkgmClient::parcelDownloadUrl(const ParcelRecord &record,
                                                     const QString &format) const
{
    if (!hasDownloadIds(record))
        return std::nullopt;
    // The two texts are percent-encoded while the format is appended as given; the id is a number
    // and needs no encoding.
    return m_apiBase + QStringLiteral("parsel/download/") + QString::number(*record.mahalleId) +
           QLatin1Char('/') + percentEncodeComponent(*record.adaNo) + QLatin1Char('/') +
           percentEncodeComponent(*record.parselNo) + QLatin1Char('/') + format;
}

std::optional<QString> TkgmClient::parcelFileName(const ParcelRecord &record, const QString &format)
{
    if (!hasDownloadIds(record))
        return std::nullopt;
    // Ada and parsel go through cleanFileName as pieces, while the numeric mahalleId and the
    // format are appended unchanged.
    return QStringLiteral("tkgm-parsel-") + QString::number(*record.mahalleId) + QLatin1Char('-') +
           cleanFileName(*record.adaNo, FileNamePart::Piece) + QLatin1Char('-') +
           cleanFileName(*record.parselNo, FileNamePart::Piece) + QLatin1Char('.') + format;
}
