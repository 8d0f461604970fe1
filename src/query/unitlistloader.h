// How a selection field fetches its level's list: one list operation of the land-registry
// client, bound to the parent unit's id. A tab makes new loaders after every change in it,
// and a field drops its kept request when it is given a loader other than the one that
// made it, so the next opening asks afresh.
#pragma once

#include <cachedanswers.h>
#include <unititem.h>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

class UnitListRequest;

class UnitListLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a query tab")

public:
    using Fetch = std::function<QCoro::Task<QList<UnitItem>>()>;
    // A list that may come from the answer cache, with the time it was kept.
    using AnswerFetch = std::function<QCoro::Task<UnitListAnswer>()>;

    explicit UnitListLoader(Fetch fetch, QObject *parent = nullptr);
    explicit UnitListLoader(AnswerFetch fetch, QObject *parent = nullptr);

    // Never the same for two loaders of one run.
    [[nodiscard]] quint64 identity() const { return m_identity; }
    // A new request that nobody holds yet.
    [[nodiscard]] UnitListRequest *load() const;

private:
    AnswerFetch m_fetch;
    quint64 m_identity;
};
