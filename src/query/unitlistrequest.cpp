#include "unitlistrequest.h"

#include "querylog.h"

#include <QJSEngine>
#include <QPointer>

#include <exception>

UnitListRequest::UnitListRequest(QCoro::Task<UnitListAnswer> list)
{
    // Its holders decide when it goes, never the script engine it is shown to.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    await(std::move(list));
}

void UnitListRequest::retain()
{
    ++m_holders;
}

void UnitListRequest::release()
{
    Q_ASSERT(m_holders > 0);
    if (--m_holders == 0)
        deleteLater();
}

QCoro::Task<> UnitListRequest::await(QCoro::Task<UnitListAnswer> list)
{
    QPointer<UnitListRequest> self(this);
    UnitListAnswer answer;
    bool failed = false;
    QString errorText;
    try {
        answer = co_await std::move(list);
    } catch (const std::exception &error) {
        failed = true;
        errorText = QString::fromUtf8(error.what());
    }
    // A request that nobody holds any more has nobody to tell.
    if (!self)
        co_return;
    if (!failed) {
        m_items = std::move(answer.items);
        if (answer.cachedAt)
            m_cacheMark = ::cacheMark(*answer.cachedAt);
        m_state = State::Loaded;
    } else {
        qCDebug(lcQuery) << "list request failed:" << errorText;
        m_errorText = errorText;
        m_state = State::Failed;
    }
    Q_EMIT stateChanged();
}
