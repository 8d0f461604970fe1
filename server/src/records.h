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
};

// The signed-in user behind a valid access token.
struct AccessIdentity
{
    qint64 sessionId = 0;
    qint64 userId = 0;
    QString username;
    QString deviceId;
};

// Failed sign-ins counted for one user name or one client address inside the window.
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
