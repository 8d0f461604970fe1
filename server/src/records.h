// Plain records that the store reads and writes and the services pass around.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Role {
inline const QString admin = QStringLiteral("admin");
inline const QString user = QStringLiteral("user");
}  // namespace Role

struct UserRecord
{
    qint64 id = 0;
    QString username;
    QString displayName;
    QString email;
    QString role;  // Role::admin or Role::user
    bool active = true;
    QString passwordHash;
    bool mustChangePassword = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
};

// A user with the figures the admin panel lists beside it.
struct UserSummary
{
    UserRecord user;
    int openSessions = 0;
    std::optional<qint64> lastSeenAt;
};

struct NewSession
{
    qint64 userId = 0;
    QString deviceId;
    QString deviceLabel;
    QString clientAddress;
    qint64 createdAt = 0;
};

// What a refresh token's digest leads to.
struct RefreshTokenRecord
{
    qint64 sessionId = 0;
    qint64 userId = 0;
    qint64 expiresAt = 0;
    std::optional<qint64> usedAt;
    std::optional<qint64> sessionRevokedAt;
    // Why the session was ended ("disabled", "password_changed", "admin", …); empty while open.
    QString sessionRevokeReason;
};

// The signed-in user behind a valid access token.
struct AccessIdentity
{
    qint64 sessionId = 0;
    qint64 userId = 0;
    QString username;
    QString deviceId;
};

// Failed sign-ins are counted per user name (its folded form), per client address, and per
// user name from one client address (scope "pair ADDRESS", subject the name).
namespace FailureScope {
inline const QString name = QStringLiteral("name");
inline const QString address = QStringLiteral("addr");
inline QString pair(const QString &address)
{
    return QStringLiteral("pair ") + address;
}
}  // namespace FailureScope

// Failed sign-ins counted for one scope and subject inside the window.
struct FailureCount
{
    int count = 0;
    std::optional<qint64> oldestAt;
};

struct QueryEvent
{
    QString queryType;
    qint64 mahalleId = 0;
    QString ada;
    QString parsel;
    std::optional<QString> il;
    std::optional<QString> ilce;
    std::optional<QString> mahalle;
    bool success = false;
    std::optional<QString> errorMessage;
    qint64 durationMs = 0;
    QString deviceId;
};

struct DownloadEvent
{
    QString format;
    qint64 mahalleId = 0;
    QString ada;
    QString parsel;
    QString fileName;
    std::optional<qint64> fileSize;
    bool success = false;
    std::optional<QString> errorMessage;
    qint64 durationMs = 0;
    bool dxfFixed = false;
    std::optional<qint64> nanFixed;
    std::optional<qint64> coordsTransformed;
    QString deviceId;
};

// Where and by whom an event was received.
struct EventOrigin
{
    qint64 userId = 0;
    qint64 sessionId = 0;
    qint64 receivedAt = 0;
};

// A signed-in administrator of the admin panel.
struct PanelIdentity
{
    UserRecord user;
    qint64 expiresAt = 0;
};

struct EventCounts
{
    qint64 queries = 0;
    qint64 downloads = 0;
};

// Queries and downloads received on one local day.
struct DailyUsage
{
    qint64 day = 0;  // days since 1970-01-01 in the server's local time
    qint64 queries = 0;
    qint64 queriesSucceeded = 0;
    qint64 downloads = 0;
    qint64 downloadsSucceeded = 0;
};

struct CountedText
{
    std::optional<QString> text;
    qint64 count = 0;
};

struct FormatUsage
{
    QString format;
    qint64 count = 0;
    qint64 succeeded = 0;
};

// What the admin panel's usage page shows for the events received since `from`.
struct UsageReport
{
    qint64 from = 0;
    qint64 utcOffsetMs = 0;
    QList<DailyUsage> days;  // only days with events, oldest first
    qint64 queries = 0;
    qint64 queriesSucceeded = 0;
    qint64 downloads = 0;
    qint64 downloadsSucceeded = 0;
    qint64 activeUsers = 0;
    QList<CountedText> errors;  // most frequent first
    qint64 dailyLimitRefusals = 0;
    QList<FormatUsage> formats;  // most downloaded first
    qint64 dxfRepairs = 0;
    qint64 nanFixed = 0;
    qint64 coordsTransformed = 0;
};
