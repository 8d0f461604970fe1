// The rows of a batch as the "Toplu İndirme" page's table shows them: each input row with its
// place, numbers and state, filled in as the rows finish.
#pragma once

#include "batchinput.h"
#include "batchoutcome.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>

class BatchRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by a BatchController")

public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        PlaceRole,
        ParcelRole,
        StateRole,
        StateTextRole,
        DetailRole,
        SourceRole,
    };
    // What the table shows of a row.
    enum class RowState { Waiting, Working, Saved, Failed };
    Q_ENUM(RowState)

    explicit BatchRowModel(QObject *parent = nullptr);

    void reset(const QList<BatchRow> &rows);
    void setWorking(int index);
    void setOutcome(int index, const BatchRowOutcome &outcome);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    struct Entry
    {
        BatchRow row;
        RowState state = RowState::Waiting;
        BatchRowOutcome outcome;
    };
    QList<Entry> m_entries;
};
