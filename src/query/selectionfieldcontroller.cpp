/*
 * Decides whether a selection field can open, and keeps one retained list request across openings.
 * The first opening takes a request from the loader, retains it and tags it with the loader's
 * identity. setLoader drops the request when the identity changes, retryRequest drops it and loads
 * again, and the destructor releases it. canOpenChanged fires only when a change to enabled or to
 * the loader flips the result.
 */
#include "selectionfieldcontroller.h"

#include "unitlistloader.h"
#include "unitlistrequest.h"

SelectionFieldController::SelectionFieldController(QObject *parent) : QObject(parent) {}

SelectionFieldController::~SelectionFieldController()
{
    dropKeptRequest();
}

void SelectionFieldController::setLoader(UnitListLoader *loader)
{
    // A null loader counts as identity 0; both identity and pointer must match for the call to be
    // a no-op.
    const quint64 identity = loader ? loader->identity() : 0;
    if (identity == m_loaderIdentity && loader == m_loader)
        return;
    const bool couldOpen = canOpen();
    m_loader = loader;
    m_loaderIdentity = identity;
    // The kept request survives a new loader object only if that loader has the same identity as
    // the one that made it.
    if (m_kept && m_keptIdentity != identity)
        dropKeptRequest();
    Q_EMIT loaderChanged();
    if (couldOpen != canOpen())
        Q_EMIT canOpenChanged();
}

void SelectionFieldController::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    const bool couldOpen = canOpen();
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    if (couldOpen != canOpen())
        Q_EMIT canOpenChanged();
}

bool SelectionFieldController::canOpen() const
{
    return m_enabled && m_loader;
}

UnitListRequest *SelectionFieldController::requestForOpening()
{
    if (!canOpen())
        return nullptr;
    if (!m_kept) {
        m_kept = m_loader->load();
        // Retained so the request lives on between openings; dropKeptRequest releases it.
        m_kept->retain();
        m_keptIdentity = m_loaderIdentity;
    }
    return m_kept;
}

UnitListRequest *SelectionFieldController::retryRequest()
{
    if (!canOpen())
        return nullptr;
    dropKeptRequest();
    return requestForOpening();
}

void SelectionFieldController::dropKeptRequest()
{
    if (!m_kept)
        return;
    m_kept->release();
    m_kept = nullptr;
    m_keptIdentity = 0;
}
