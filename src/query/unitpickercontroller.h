// The logic of one opening of a picker sheet: what its list area shows for the request's
// state and the search text, and which item a row stands for.
#pragma once

#include "unitlistmodel.h"

#include <unititem.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

Q_MOC_INCLUDE("unitlistrequest.h")

class UnitListRequest;

class UnitPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UnitListRequest *request READ request WRITE setRequest NOTIFY requestChanged)
    // The id of the field's value; null or undefined when the field has none.
    Q_PROPERTY(QVariant selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(ListState listState READ listState NOTIFY listChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
    // The loaded list's cache mark; empty for the land registry's own answer.
    Q_PROPERTY(QString cacheMark READ cacheMark NOTIFY listChanged)
    Q_PROPERTY(UnitListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY listChanged)

public:
    enum class ListState { Loading, Failed, Rows, NoMatch, Empty };
    Q_ENUM(ListState)

    explicit UnitPickerController(QObject *parent = nullptr);
    ~UnitPickerController() override;

    [[nodiscard]] UnitListRequest *request() const { return m_request; }
    // Retains the request while it is shown.
    void setRequest(UnitListRequest *request);
    [[nodiscard]] QVariant selectedId() const;
    void setSelectedId(const QVariant &id);
    // Kept without surrounding white space.
    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    [[nodiscard]] ListState listState() const { return m_listState; }
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString cacheMark() const;
    [[nodiscard]] UnitListModel *rows() { return &m_rows; }
    [[nodiscard]] int selectedRow() const { return m_rows.selectedRow(); }

    // The item of a shown row, as a unitItem value.
    Q_INVOKABLE QVariant itemAt(int row) const;

Q_SIGNALS:
    void requestChanged();
    void selectedIdChanged();
    void searchTextChanged();
    void listChanged();

private:
    void recompute();

    UnitListRequest *m_request = nullptr;
    std::optional<QString> m_selectedId;
    QString m_searchText;
    ListState m_listState = ListState::Loading;
    UnitListModel m_rows{this};
};
