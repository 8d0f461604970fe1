// The admin panel's pages: server-rendered HTML in Turkish, without scripts and without
// outside assets (one style sheet from the server, inline SVG). Every value from data is
// escaped; every form carries the session's CSRF token.
#pragma once

#include "records.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace PanelPages {

struct Notice
{
    enum class Kind { Success, Error, Warning };
    Kind kind = Kind::Success;
    QString text;
};

// What every page of a signed-in administrator shares.
struct Frame
{
    QString title;
    QString section;  // "users", "usage" or "password": the highlighted navigation entry
    QString csrf;
    QString adminName;
    bool navigation = true;  // false while the password must be changed first
};

// The values of the add-user form, kept when the form is shown again with an error.
struct NewUserForm
{
    QString username;
    QString displayName;
    QString email;
    QString role = QStringLiteral("user");
};

[[nodiscard]] QByteArray login(const QString &csrf, const QString &username,
                               const QList<Notice> &notices);
[[nodiscard]] QByteArray password(const Frame &frame, bool mustChange, int minLength,
                                  const QList<Notice> &notices);
// locked: the users whose sign-in is locked by failed attempts (by id).
[[nodiscard]] QByteArray users(const Frame &frame, const QList<UserSummary> &users,
                               const QSet<qint64> &locked, qint64 currentUserId, int minLength,
                               const NewUserForm &form, const QList<Notice> &notices);
[[nodiscard]] QByteArray usage(const Frame &frame, const UsageReport &report, int days,
                               qint64 firstDay);
// A page with one message, for refusals (a failed CSRF check, an unknown address).
[[nodiscard]] QByteArray message(const QString &title, const QString &text);

[[nodiscard]] QByteArray styleSheet();

}  // namespace PanelPages
