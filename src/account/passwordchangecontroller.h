// The change-password form's state and its one action: the current password and the new one
// twice, the messages under the fields (checked when the change is asked for, against the
// backend's rules as its sign-in answer gave them), and the change itself, one at a time,
// whose refusal becomes the error text. `changed` tells the form that it is done.
#pragma once

#include "sessioncontroller.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class PasswordChangeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SessionController *session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY changed)
    Q_PROPERTY(QString fresh READ fresh WRITE setFresh NOTIFY changed)
    Q_PROPERTY(QString repeat READ repeat WRITE setRepeat NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString currentError READ currentError NOTIFY changed)
    Q_PROPERTY(QString freshError READ freshError NOTIFY changed)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY changed)

public:
    static inline const QString currentRequired = QStringLiteral("Mevcut şifre gerekli");
    static inline const QString unchanged =
        QStringLiteral("Yeni şifre mevcut şifreden farklı olmalı.");
    static inline const QString mismatch = QStringLiteral("Yeni şifreler birbiriyle aynı değil.");

    explicit PasswordChangeController(QObject *parent = nullptr);

    [[nodiscard]] SessionController *session() const { return m_session; }
    void setSession(SessionController *session);
    [[nodiscard]] QString current() const { return m_current; }
    void setCurrent(const QString &text);
    [[nodiscard]] QString fresh() const { return m_fresh; }
    void setFresh(const QString &text);
    [[nodiscard]] QString repeat() const { return m_repeat; }
    void setRepeat(const QString &text);
    [[nodiscard]] bool obscure() const { return m_obscure; }
    void setObscure(bool obscure);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] QString errorText() const { return m_errorText; }
    [[nodiscard]] QString currentError() const { return m_currentError; }
    [[nodiscard]] QString freshError() const { return m_freshError; }
    [[nodiscard]] QString repeatError() const { return m_repeatError; }

    // Empties the form, for a dialog opened again.
    Q_INVOKABLE void reset();
    // Checks the fields and, when they pass and no change is running, changes the password.
    Q_INVOKABLE void submit();
    QCoro::Task<> change();

Q_SIGNALS:
    void changed();
    // The password was changed.
    void done();

private:
    [[nodiscard]] bool validate();

    QPointer<SessionController> m_session;
    QString m_current;
    QString m_fresh;
    QString m_repeat;
    bool m_obscure = true;
    bool m_busy = false;
    QString m_errorText;
    QString m_currentError;
    QString m_freshError;
    QString m_repeatError;
};
