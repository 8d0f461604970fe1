/*
 * Holds the province, district and neighbourhood choices and the ada and parsel texts, and runs
 * the parcel query as a coroutine. Every setter or choice calls rebuild, which replaces the three
 * list loaders (each only once its parent is chosen) and emits changed. query marks the tab busy,
 * fetches through queryParcelOrCached, and sends telemetry the outcome, the timing and the chosen
 * names. It then either emits parcelFound or stores the error text. The coroutine can outlive the
 * tab, so after each await it checks a QPointer to itself before touching members.
 */
#include "blockparceltabcontroller.h"

#include "querylog.h"
#include "unitlistloader.h"

#include <cachedanswers.h>
#include <tkgmclient.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <exception>

namespace {

// Turns a QML value into a unit item; a value of any other type becomes empty, which clears the
// level it is chosen for.
std::optional<UnitItem> unitItemOf(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<UnitItem>())
        return std::nullopt;
    return value.value<UnitItem>();
}

QVariant valueOf(const std::optional<UnitItem> &item)
{
    return item ? QVariant::fromValue(*item) : QVariant();
}

// Feeds the report's names, so an unchosen level is reported as absent rather than as an empty
// name.
std::optional<QString> nameOf(const std::optional<UnitItem> &item)
{
    return item ? std::optional<QString>(item->name) : std::nullopt;
}

}  // namespace

BlockParcelTabController::BlockParcelTabController(QObject *parent) : QObject(parent)
{
    rebuild();
}

void BlockParcelTabController::setClient(TkgmClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
    rebuild();
}

void BlockParcelTabController::setCache(AnswerCache *cache)
{
    if (cache == m_cache)
        return;
    m_cache = cache;
    rebuild();
}

void BlockParcelTabController::setTelemetry(Telemetry *telemetry)
{
    if (telemetry == m_telemetry)
        return;
    // Telemetry does not feed the loaders, so a notification is enough and no rebuild is needed.
    m_telemetry = telemetry;
    Q_EMIT changed();
}

QVariant BlockParcelTabController::province() const
{
    return valueOf(m_province);
}

QVariant BlockParcelTabController::district() const
{
    return valueOf(m_district);
}

QVariant BlockParcelTabController::neighbourhood() const
{
    return valueOf(m_neighbourhood);
}

void BlockParcelTabController::setAdaText(const QString &text)
{
    if (text == m_adaText)
        return;
    m_adaText = text;
    // Goes through rebuild, so every edit also replaces the three loaders while re-notifying
    // canQuery and queryEnabled.
    rebuild();
}

void BlockParcelTabController::setParselText(const QString &text)
{
    if (text == m_parselText)
        return;
    m_parselText = text;
    rebuild();
}

bool BlockParcelTabController::canQuery() const
{
    // The id must parse as an integer because the query takes the neighbourhood as a number; an
    // ada or parsel of only white space counts as blank.
    return m_neighbourhood && integerId(m_neighbourhood->id) && !m_adaText.trimmed().isEmpty() &&
           !m_parselText.trimmed().isEmpty();
}

void BlockParcelTabController::chooseProvince(const QVariant &item)
{
    // A province is always accepted; the district and neighbourhood below it are cleared even when
    // the same province is chosen again.
    m_province = unitItemOf(item);
    m_district.reset();
    m_neighbourhood.reset();
    rebuild();
}

void BlockParcelTabController::chooseDistrict(const QVariant &item)
{
    // A district chosen without a province is ignored, and so is a neighbourhood chosen without a
    // district.
    if (!m_province)
        return;
    m_district = unitItemOf(item);
    m_neighbourhood.reset();
    rebuild();
}

void BlockParcelTabController::chooseNeighbourhood(const QVariant &item)
{
    if (!m_district)
        return;
    m_neighbourhood = unitItemOf(item);
    rebuild();
}

void BlockParcelTabController::runQuery()
{
    // The returned task is dropped; the coroutine runs on by itself, and its outcome arrives
    // through parcelFound and the properties.
    query();
}

QCoro::Task<> BlockParcelTabController::query()
{
    // isQueryEnabled already rules out a second query while one is busy; with no client there is
    // nothing to ask.
    if (!isQueryEnabled() || !m_client)
        co_return;
    m_errorText.reset();
    m_busy = true;
    // Publishes busy and the cleared error before the first await.
    rebuild();

    QElapsedTimer stopwatch;
    stopwatch.start();
    QueryReport report;
    // canQuery has confirmed that this id parses, so the dereference holds.
    report.mahalleId = *integerId(m_neighbourhood->id);
    report.ada = m_adaText.trimmed();
    report.parsel = m_parselText.trimmed();
    // Names are filled now and again after the answer, since the choices may change while the
    // query waits.
    report = reportOfChoices(std::move(report));

    QPointer<BlockParcelTabController> self(this);
    // Held apart from the tab: a query whose tab has closed is still reported.
    const QPointer<Telemetry> telemetry = m_telemetry;
    std::optional<ParcelAnswer> answer;
    try {
        answer = co_await queryParcelOrCached(m_client, m_cache, report.mahalleId, report.ada,
                                              report.parsel);
        // A kept record shown in place of a refusal is reported as the refusal it was.
        report.success = !answer->registryError;
        report.errorMessage = answer->registryError;
    } catch (const std::exception &error) {
        report.errorMessage = QString::fromUtf8(error.what());
    }
    // The duration covers the query, including any cache fallback, but not the telemetry send.
    report.durationMs = stopwatch.elapsed();
    if (self)
        report = self->reportOfChoices(std::move(report));

    // Sent even when the tab is gone, through the telemetry pointer taken before the first await.
    co_await sendQueryReport(telemetry, report);
    if (!self) {
        qCDebug(lcQuery) << "parcel query finished after its tab was closed";
        co_return;
    }
    // Any answer, even one carrying a registry error, is shown as found; only a thrown failure
    // sets the error text.
    if (answer)
        Q_EMIT parcelFound(QVariant::fromValue(answer->record),
                           answer->geometry ? QVariant::fromValue(*answer->geometry) : QVariant(),
                           answer->cachedAt ? cacheMark(*answer->cachedAt) : QString());
    else
        m_errorText = report.errorMessage;
    // The detail view's handler may have torn the tab down.
    if (!self)
        co_return;
    // Busy is cleared only when the tab still exists, and rebuild then publishes the result.
    m_busy = false;
    rebuild();
}

std::optional<qint64> BlockParcelTabController::integerId(const QString &id)
{
    // Static, so the pattern is compiled once. It limits the text to a sign and digits; toLongLong
    // still fails on values beyond 64 bits, such as twenty nines, giving nullopt.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = id.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QCoro::Task<> BlockParcelTabController::sendQueryReport(QPointer<Telemetry> telemetry,
                                                        QueryReport report)
{
    // A null telemetry sends nothing, and the task finishes at once.
    if (telemetry)
        co_await telemetry->reportQuery(std::move(report));
}

QueryReport BlockParcelTabController::reportOfChoices(QueryReport report) const
{
    report.provinceName = nameOf(m_province);
    report.districtName = nameOf(m_district);
    report.neighbourhoodName = nameOf(m_neighbourhood);
    return report;
}

void BlockParcelTabController::rebuild()
{
    // Old loaders are deleted later, so one still in use during this event survives until the
    // event ends.
    for (UnitListLoader *old : {m_provinceLoader, m_districtLoader, m_neighbourhoodLoader}) {
        if (old)
            old->deleteLater();
    }
    m_provinceLoader = nullptr;
    m_districtLoader = nullptr;
    m_neighbourhoodLoader = nullptr;
    if (TkgmClient *client = m_client) {
        AnswerCache *cache = m_cache;
        const auto loader = [this, client, cache](UnitLevel level, const QString &parentId) {
            return new UnitListLoader(UnitListLoader::AnswerFetch([client, cache, level, parentId] {
                                          return listUnitsOrCached(client, cache, level, parentId);
                                      }),
                                      this);
        };
        // The province loader exists whenever there is a client; the district and neighbourhood
        // loaders wait for their parent, so clearing the province leaves only the province list.
        m_provinceLoader = loader(UnitLevel::Provinces, QString());
        if (m_province)
            m_districtLoader = loader(UnitLevel::Districts, m_province->id);
        if (m_district)
            m_neighbourhoodLoader = loader(UnitLevel::Neighbourhoods, m_district->id);
    }
    Q_EMIT changed();
}
