// The service's log: one structured line per event, e.g.
//   event=login.ok user=ayse addr=127.0.0.1 session=12
// Values are quoted when they hold blanks, quotes or '=', and control characters are escaped,
// so one event stays one line whatever a client sends. Callers pass names, ids and reasons
// only: never a password, a token or a token's digest.
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

class LogLine final
{
public:
    explicit LogLine(const char *event);
    ~LogLine();  // writes the line
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    LogLine &add(const char *key, const QString &value);
    LogLine &add(const char *key, qint64 value);

    // The line as it would be written, for tests of the quoting.
    [[nodiscard]] QString text() const { return m_text; }

    [[nodiscard]] static QString quoted(const QString &value);

private:
    QString m_text;
};
