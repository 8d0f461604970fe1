// Land-registry answers with the answer cache beside them. The screens ask the registry
// first, as they always did, keep every good answer, and show a kept one only when the
// registry refuses for the day's limit or cannot be reached; every other failure is shown
// as it is. The batch uses the lookups and keepers below to read kept lists first.
#pragma once

#include "answercache.h"

#include <parcelrecord.h>
#include <tkgmclient.h>
#include <unititem.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

struct UnitListAnswer
{
    QList<UnitItem> items;
    // When the kept answer shown was stored; absent for the registry's own answer.
    std::optional<QDateTime> cachedAt;
};

struct ParcelAnswer
{
    ParcelRecord record;
    std::optional<QDateTime> cachedAt;
};

// A failure that a kept answer may stand in for: the daily-limit refusal (TkgmApiException)
// or no answer at all (TransferError: refused connection, no such host, time-out…).
[[nodiscard]] bool cacheMayAnswer(const std::exception_ptr &error);

// With no cache these are the client's own operations.
[[nodiscard]] QCoro::Task<UnitListAnswer> listUnitsOrCached(TkgmClient *client,
                                                            AnswerCache *cache, UnitLevel level,
                                                            QString parentId);
[[nodiscard]] QCoro::Task<ParcelAnswer> queryParcelOrCached(TkgmClient *client,
                                                            AnswerCache *cache,
                                                            qint64 neighbourhoodId, QString ada,
                                                            QString parsel);

// The kept list or record for the address it was fetched from, and keeping one.
[[nodiscard]] std::optional<UnitListAnswer> cachedUnitList(AnswerCache &cache,
                                                           const QString &url);
void keepUnitList(AnswerCache &cache, const QString &url, const QList<UnitItem> &items);
[[nodiscard]] std::optional<ParcelAnswer> cachedParcel(AnswerCache &cache, const QString &url);
void keepParcel(AnswerCache &cache, const QString &url, const ParcelRecord &record);
