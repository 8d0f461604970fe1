/*
 * A flat list model of unit items that marks the row whose id equals the optional selected id.
 * setRows swaps the rows and the selection in one reset.
 */
#include "unitlistmodel.h"

void UnitListModel::setRows(QList<UnitItem> items, std::optional<QString> selectedId)
{
    beginResetModel();
    m_items = std::move(items);
    m_selectedId = std::move(selectedId);
    endResetModel();
}

int UnitListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, which keeps the list flat.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant UnitListModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index gives an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const UnitItem &item = m_items.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return item.name;
        case UnitIdRole:
            return item.id;
        case SelectedRole:
            // With no selected id, every row reads false.
            return m_selectedId.has_value() && item.id == *m_selectedId;
        default:
            return {};
    }
}

QHash<int, QByteArray> UnitListModel::roleNames() const
{
    return {{NameRole, "name"}, {UnitIdRole, "unitId"}, {SelectedRole, "selected"}};
}

int UnitListModel::selectedRow() const
{
    // -1 when nothing is selected or no row has that id; with duplicate ids the first row wins.
    if (!m_selectedId)
        return -1;
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id == *m_selectedId)
            return int(row);
    }
    return -1;
}
