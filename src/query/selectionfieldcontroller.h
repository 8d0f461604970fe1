// The logic of one selection field: whether it can open its picker, and the list request
// it keeps between openings for as long as its loader stays the same.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

Q_MOC_INCLUDE("unitlistloader.h")
Q_MOC_INCLUDE("unitlistrequest.h")

class UnitListLoader;
class UnitListRequest;

class SelectionFieldController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UnitListLoader *loader READ loader WRITE setLoader NOTIFY loaderChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY canOpenChanged)

public:
    explicit SelectionFieldController(QObject *parent = nullptr);
    ~SelectionFieldController() override;

    [[nodiscard]] UnitListLoader *loader() const { return m_loader; }
    // A loader other than the one that made the kept request drops it.
    void setLoader(UnitListLoader *loader);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool canOpen() const;

    // The request to show in a picker opened now: the kept one, else a new one from the
    // loader. Null when the field cannot open. The caller retains what it keeps.
    Q_INVOKABLE UnitListRequest *requestForOpening();
    // Drops the kept request and asks the loader again, for "Tekrar dene" after a failed list.
    // Null when the field cannot open.
    Q_INVOKABLE UnitListRequest *retryRequest();
    // The kept request, if any.
    [[nodiscard]] UnitListRequest *keptRequest() const { return m_kept; }

Q_SIGNALS:
    void loaderChanged();
    void enabledChanged();
    void canOpenChanged();

private:
    void dropKeptRequest();

    QPointer<UnitListLoader> m_loader;
    quint64 m_loaderIdentity = 0;
    bool m_enabled = true;
    UnitListRequest *m_kept = nullptr;
    quint64 m_keptIdentity = 0;
};
