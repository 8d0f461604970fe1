// One list request of a selection field: pending, then loaded or failed. Kept by the field
// between openings of its picker and shown by every picker opened on it, so it is shared:
// each holder retains it and releases it when done, and the last release deletes it.
#pragma once

#include <cachedanswers.h>
#include <unititem.h>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class UnitListRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a selection field")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // "Önbellekten · 05.03.2025 14:07" for a list the answer cache stood in for; else empty.
    Q_PROPERTY(QString cacheMark READ cacheMark NOTIFY stateChanged)

public:
    enum class State { Pending, Loaded, Failed };
    Q_ENUM(State)

    // Starts awaiting `list` at once; nobody holds the request yet.
    explicit UnitListRequest(QCoro::Task<UnitListAnswer> list);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const QList<UnitItem> &items() const { return m_items; }
    // The error's text form when the request failed.
    [[nodiscard]] QString errorText() const { return m_errorText; }
    [[nodiscard]] QString cacheMark() const { return m_cacheMark; }

    void retain();
    void release();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> await(QCoro::Task<UnitListAnswer> list);

    State m_state = State::Pending;
    QList<UnitItem> m_items;
    QString m_errorText;
    QString m_cacheMark;
    int m_holders = 0;
};
