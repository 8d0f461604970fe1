/*
 * Holds the rows of the batch page's table. reset replaces every entry with the given rows in the
 * Waiting state. setWorking and setOutcome then change one entry by position and emit dataChanged
 * for it, ignoring positions out of range. data turns an entry into the text of the role asked
 * for, and roleNames gives QML those roles' names.
 */
#include "batchrowmodel.h"

#include "batchreport.h"

using namespace Qt::StringLiterals;

BatchRowModel::BatchRowModel(QObject *parent) : QAbstractListModel(parent) {}

void BatchRowModel::reset(const QList<BatchRow> &rows)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(rows.size());
    // Each entry holds its input row, its display state and the latest outcome; outcomes start out
    // empty.
    for (const BatchRow &row : rows) m_entries.append(Entry{row, RowState::Waiting, {}});
    endResetModel();
}

void BatchRowModel::setWorking(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    // Only the state changes here; the entry keeps its earlier outcome.
    m_entries[index].state = RowState::Working;
    Q_EMIT dataChanged(this->index(index), this->index(index));
}

void BatchRowModel::setOutcome(int index, const BatchRowOutcome &outcome)
{
    if (index < 0 || index >= m_entries.size())
        return;
    Entry &entry = m_entries[index];
    entry.outcome = outcome;
    // The state follows the outcome's status, so a Pending outcome moves a Working row back to
    // Waiting.
    switch (outcome.status) {
        case BatchRowOutcome::Status::Pending:
            entry.state = RowState::Waiting;
            break;
        case BatchRowOutcome::Status::Saved:
            entry.state = RowState::Saved;
            break;
        case BatchRowOutcome::Status::Failed:
            entry.state = RowState::Failed;
            break;
    }
    Q_EMIT dataChanged(this->index(index), this->index(index));
}

int BatchRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BatchRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    const BatchRow &row = entry.row;
    switch (role) {
        case NumberRole:
            return row.number;
        case PlaceRole:
            // A row that has a mahalleId is shown by that id, even when il, ilçe and mahalle are
            // also given.
            if (!row.mahalleId.isEmpty())
                return u"mahalleId "_s + row.mahalleId;
            return QStringList{row.il, row.ilce, row.mahalle}.join(u" / "_s);
        case ParcelRole:
            return row.ada + u" / "_s + row.parsel;
        case StateRole:
            return int(entry.state);
        case StateTextRole:
            switch (entry.state) {
                case RowState::Waiting:
                    return u"bekliyor"_s;
                case RowState::Working:
                    return u"indiriliyor…"_s;
                case RowState::Saved:
                    return u"kaydedildi"_s;
                case RowState::Failed:
                    return u"hata"_s;
            }
            return QString();
        case DetailRole:
            // A failed row shows its error. Any other row shows its saved file names, which stay
            // empty until an outcome is set.
            if (entry.state == RowState::Failed)
                return entry.outcome.error;
            return entry.outcome.files.join(u", "_s);
        case SourceRole:
            // The source is shown only for saved rows, even where sourceText would give text for a
            // failed row.
            return entry.state == RowState::Saved ? BatchReport::sourceText(entry.outcome)
                                                  : QString();
        default:
            return {};
    }
}

QHash<int, QByteArray> BatchRowModel::roleNames() const
{
    return {{NumberRole, "number"},  {PlaceRole, "place"},         {ParcelRole, "parcel"},
            {StateRole, "rowState"}, {StateTextRole, "stateText"}, {DetailRole, "detail"},
            {SourceRole, "source"}};
}
