/*
 * Keeps one picker opening's view in step with a shared list request. Setting a request retains it
 * and subscribes to its stateChanged. Setting the selected id or the search text stores a
 * normalised value and signals only when that value differs. Every change funnels into recompute,
 * which derives listState from the request's state, filters the loaded items by folded search
 * text, and hands the kept rows and the selected id to the model before emitting listChanged. The
 * destructor and each request swap release the request held before, so every retain here is
 * matched by one release.
 */
#include "unitpickercontroller.h"

#include "unitlistrequest.h"

#include <textrules.h>

UnitPickerController::UnitPickerController(QObject *parent) : QObject(parent) {}

UnitPickerController::~UnitPickerController()
{
    if (m_request)
        m_request->release();
}

void UnitPickerController::setRequest(UnitListRequest *request)
{
    // Returning on the same request keeps its hold count as it is; releasing and then retaining it
    // could drop its last hold and schedule its deletion.
    if (request == m_request)
        return;
    if (m_request) {
        // Cut before the release so a later stateChanged from the old request no longer triggers
        // recompute here.
        disconnect(m_request, nullptr, this, nullptr);
        m_request->release();
    }
    m_request = request;
    if (m_request) {
        m_request->retain();
        connect(m_request, &UnitListRequest::stateChanged, this, &UnitPickerController::recompute);
    }
    Q_EMIT requestChanged();
    recompute();
}

QVariant UnitPickerController::selectedId() const
{
    return m_selectedId ? QVariant(*m_selectedId) : QVariant();
}

void UnitPickerController::setSelectedId(const QVariant &id)
{
    std::optional<QString> selected;
    // An invalid and a null QVariant both mean no selection, so switching between undefined and
    // null from script emits nothing.
    if (id.isValid() && !id.isNull())
        selected = id.toString();
    if (selected == m_selectedId)
        return;
    m_selectedId = std::move(selected);
    Q_EMIT selectedIdChanged();
    recompute();
}

void UnitPickerController::setSearchText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_searchText)
        return;
    m_searchText = trimmed;
    Q_EMIT searchTextChanged();
    recompute();
}

QString UnitPickerController::errorText() const
{
    return m_listState == ListState::Failed && m_request ? m_request->errorText() : QString();
}

QString UnitPickerController::cacheMark() const
{
    return m_request && m_request->state() == UnitListRequest::State::Loaded
               ? m_request->cacheMark()
               : QString();
}

QVariant UnitPickerController::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.rowCount())
        return {};
    return QVariant::fromValue(m_rows.item(row));
}

void UnitPickerController::recompute()
{
    QList<UnitItem> shown;
    // No request at all and a request still pending both show as Loading, with no rows.
    if (!m_request || m_request->state() == UnitListRequest::State::Pending) {
        m_listState = ListState::Loading;
    } else if (m_request->state() == UnitListRequest::State::Failed) {
        m_listState = ListState::Failed;
    } else {
        const QList<UnitItem> &all = m_request->items();
        const QString query = searchFold(m_searchText);
        if (query.isEmpty()) {
            shown = all;
        } else {
            for (const UnitItem &item : all) {
                if (searchFold(item.name).contains(query))
                    shown.append(item);
            }
        }
        // With 81 loaded items and the search "xyz" matching none, the result is NoMatch; Empty is
        // only for a loaded list that itself has no items.
        m_listState = !shown.isEmpty() ? ListState::Rows
                      : all.isEmpty()  ? ListState::Empty
                                       : ListState::NoMatch;
    }
    // Loading and Failed reach here with an empty list, so the model never shows stale rows from
    // an earlier state.
    m_rows.setRows(std::move(shown), m_selectedId);
    Q_EMIT listChanged();
}
