// The rows a picker shows: the items that match its search, with the current value marked.
#pragma once

#include <unititem.h>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

class UnitListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a picker")

public:
    enum Role { NameRole = Qt::UserRole + 1, UnitIdRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<UnitItem> items, std::optional<QString> selectedId);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const UnitItem &item(int row) const { return m_items.at(row); }
    // The first row of the current value, or -1.
    [[nodiscard]] int selectedRow() const;

private:
    QList<UnitItem> m_items;
    std::optional<QString> m_selectedId;
};
