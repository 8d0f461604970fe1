// Land-registry answers with the answer cache beside them. The screens ask the registry
// first, as they always did, keep every good answer, and show a kept one only when the
// registry refuses for the day's limit or cannot be reached; every other failure is shown
// as it is. The batch uses the lookups and keepers below to read kept lists first.
#pragma once

#include "answercache.h"

#include <fileoutput.h>
#include <parcelfeature.h>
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
    // The outline, when the answer (or the kept one) carried a usable one.
    std::optional<ParcelGeometry> geometry;
    std::optional<QDateTime> cachedAt;
    // The text form of the failure the kept record stands in for.
    std::optional<QString> registryError;
};

// A parcel file as it arrived, from the registry or from the cache.
struct FileAnswer
{
    FetchedFile file;
    std::optional<QDateTime> cachedAt;
};

// A failure that a kept answer may stand in for: the daily-limit refusal (TkgmApiException)
// or no answer at all (TransferError: refused connection, no such host, time-out…).
[[nodiscard]] bool cacheMayAnswer(const std::exception_ptr &error);

// With no cache these are the client's own operations.
[[nodiscard]] QCoro::Task<UnitListAnswer> listUnitsOrCached(TkgmClient *client, AnswerCache *cache,
                                                            UnitLevel level, QString parentId);
[[nodiscard]] QCoro::Task<ParcelAnswer> queryParcelOrCached(TkgmClient *client, AnswerCache *cache,
                                                            qint64 neighbourhoodId, QString ada,
                                                            QString parsel);

// FileOutput::fetchFile that keeps what arrives, and gives a kept file for the address when
// the registry refuses the download for its limit or cannot be reached.
[[nodiscard]] QCoro::Task<FileAnswer> fetchFileOrCached(FileOutput *output, AnswerCache *cache,
                                                        FetchRequest request);
// A refused download that a kept file may stand in for.
[[nodiscard]] bool cacheMayAnswerDownload(const std::exception_ptr &error);

// The kept list or record for the address it was fetched from, and keeping one.
[[nodiscard]] std::optional<UnitListAnswer> cachedUnitList(AnswerCache &cache, const QString &url);
void keepUnitList(AnswerCache &cache, const QString &url, const QList<UnitItem> &items);
[[nodiscard]] std::optional<ParcelAnswer> cachedParcel(AnswerCache &cache, const QString &url);
void keepParcel(AnswerCache &cache, const QString &url, const ParcelRecord &record,
                const std::optional<ParcelGeometry> &geometry = std::nullopt);
