#include "tkgmclient.h"

#include "textrules.h"
#include "tkgmapiexception.h"
#include "tkgmtransport.h"
#include "tkgmtypeerror.h"
#include "unitlist.h"

#include <QJsonObject>

namespace {

QString listStatusMessage(int statusCode, const QString &classification)
{
    return QString::number(statusCode) + QStringLiteral(": ") + classification;
}

QString parcelStatusMessage(int statusCode, const QString &classification)
{
    return QStringLiteral("Parsel sorgusu başarısız (") + QString::number(statusCode) +
           QStringLiteral("): ") + classification;
}

QString fileNameSafe(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (QStringView(u"/\\:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return result;
}

bool hasDownloadIds(const ParcelRecord &record)
{
    return record.mahalleId && record.adaNo && record.parselNo;
}

}  // namespace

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
    const TransferLimits limits = m_limits;
    const TkgmResponse response = co_await tkgmGet(url, webOrigin, limits);
    co_return readUnitList(acceptTkgmResponse(response, listStatusMessage));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listProvinces()
{
    return fetchList(m_webOrigin +
                     QStringLiteral("/app/modules/administrativeQuery/data/ilListe.json"));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listDistricts(QString provinceId)
{
    return fetchList(m_apiBase + QStringLiteral("idariYapi/ilceListe/") +
                     percentEncodeComponent(provinceId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listNeighbourhoods(QString districtId)
{
    return fetchList(m_apiBase + QStringLiteral("idariYapi/mahalleListe/") +
                     percentEncodeComponent(districtId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listMaksProvinces()
{
    return fetchList(m_apiBase + QStringLiteral("maksIdariYapi/illiste"));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listMaksDistricts(QString provinceId)
{
    return fetchList(m_apiBase + QStringLiteral("maksIdariYapi/ilceliste/") +
                     percentEncodeComponent(provinceId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listMaksNeighbourhoods(QString districtId)
{
    return fetchList(m_apiBase + QStringLiteral("maksIdariYapi/mahalleliste/") +
                     percentEncodeComponent(districtId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listStreets(QString neighbourhoodId)
{
    return fetchList(m_apiBase + QStringLiteral("maksIdariYapi/yolListe/") +
                     percentEncodeComponent(neighbourhoodId));
}

QCoro::Task<QList<UnitItem>> TkgmClient::listDoorNumbers(QString streetId)
{
    return fetchList(m_apiBase + QStringLiteral("maksIdariYapi/numaratajListe/") +
                     percentEncodeComponent(streetId));
}

QString TkgmClient::parcelQueryUrl(qint64 neighbourhoodId, const QString &ada,
                                   const QString &parsel) const
{
    return m_apiBase + QStringLiteral("parsel/") + QString::number(neighbourhoodId) +
           QLatin1Char('/') + percentEncodeComponent(ada) + QLatin1Char('/') +
           percentEncodeComponent(parsel);
}

QCoro::Task<ParcelRecord> TkgmClient::queryParcel(qint64 neighbourhoodId, QString ada,
                                                  QString parsel)
{
    ParcelFeature feature =
        co_await queryParcelFeature(neighbourhoodId, std::move(ada), std::move(parsel));
    co_return std::move(feature.record);
}

QCoro::Task<ParcelFeature> TkgmClient::queryParcelFeature(qint64 neighbourhoodId, QString ada,
                                                          QString parsel)
{
    const QString url = parcelQueryUrl(neighbourhoodId, ada, parsel);
    const QString webOrigin = m_webOrigin;
    const TransferLimits limits = m_limits;
    const TkgmResponse response = co_await tkgmGet(url, webOrigin, limits);
    const QJsonValue value = acceptTkgmResponse(response, parcelStatusMessage);
    if (!value.isObject())
        throw TkgmApiException(QStringLiteral("Sunucu bu sorguda parsel bilgisi döndürmedi."));
    const QJsonObject feature = value.toObject();
    const QJsonValue properties = feature.value(QLatin1String("properties"));
    ParcelFeature result;
    if (properties.isObject())
        result.record = ParcelRecord::fromJson(properties.toObject());
    else if (!properties.isUndefined() && !properties.isNull())
        throw TkgmTypeError(QStringLiteral("\"properties\" of the parcel is not an object: ") +
                            jsonValueText(properties).value_or(QString()));
    result.geometry = ParcelFeature::readGeometry(feature.value(QLatin1String("geometry")));
    co_return result;
}

std::optional<QString> TkgmClient::parcelDownloadUrl(const ParcelRecord &record,
                                                     const QString &format) const
{
    if (!hasDownloadIds(record))
        return std::nullopt;
    return m_apiBase + QStringLiteral("parsel/download/") + QString::number(*record.mahalleId) +
           QLatin1Char('/') + percentEncodeComponent(*record.adaNo) + QLatin1Char('/') +
           percentEncodeComponent(*record.parselNo) + QLatin1Char('/') + format;
}

std::optional<QString> TkgmClient::parcelFileName(const ParcelRecord &record, const QString &format)
{
    if (!hasDownloadIds(record))
        return std::nullopt;
    return QStringLiteral("tkgm-parsel-") + QString::number(*record.mahalleId) + QLatin1Char('-') +
           fileNameSafe(*record.adaNo) + QLatin1Char('-') + fileNameSafe(*record.parselNo) +
           QLatin1Char('.') + format;
}
