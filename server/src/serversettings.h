// The service's settings. They come from command-line flags, then environment variables
// (ZEMVISTA_SERVER_ACCESS_TOKEN_TTL for --access-token-ttl), then the settings file
// zemvista-server.conf in the data folder or the one --config names ("access-token-ttl = 10m"
// lines, '#' comments), then the defaults that --help shows. They are read once, at start.
#pragma once

#include "passwordhasher.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

struct ServerSettings
{
    QString dataDir;
    QString databaseUrl;  // empty: the SQLite file in the data folder
    QString listen = QStringLiteral("127.0.0.1:8090");
    QString tlsCertificate;
    QString tlsKey;
    QString initialAdminPassword = QStringLiteral("kumru");
    qint64 accessTokenTtlMs = 15 * 60 * 1000LL;
    qint64 refreshTokenTtlMs = 30 * 24 * 3600 * 1000LL;
    int loginLimitPerName = 5;
    int loginLimitPerAddress = 20;
    qint64 loginLimitWindowMs = 15 * 60 * 1000LL;
    qint64 maxBodyBytes = 64 * 1024;
    // The listener's guards against slow and hostile clients: the time to send a whole request
    // (and to take its answer), the time a kept-alive connection may wait for the next one, and
    // the connections held at once, in all and per client address.
    qint64 requestTimeoutMs = 30 * 1000LL;
    qint64 idleTimeoutMs = 60 * 1000LL;
    int maxConnections = 1000;
    int maxConnectionsPerAddress = 64;
    QStringList trustedProxies;
    qint64 panelSessionTtlMs = 8 * 3600 * 1000LL;
    int hashThreads = 1;
    int hashQueue = 32;
    int databaseConnections = 4;
    int passwordMinLength = 8;
    QString metricsToken;  // empty: /metrics only for loopback
    HashCost hashCost = HashCost::interactive();
    // Whether serve brings an older schema up to date: on SQLite by default (one program, one
    // file), on PostgreSQL only with `always` or through the migrate command.
    enum class Migrate { Auto, Always, Never };
    Migrate migrate = Migrate::Auto;

    static constexpr const char *fileName = "zemvista-server.conf";
    static constexpr const char *adminName = "admin";
};

namespace SettingsLoader {

// Serve: every setting. Admin: those of the data (the user commands). Probe: every setting, read
// by a command that only asks a running service (healthcheck), which creates nothing.
enum class Scope { Serve, Admin, Probe };

// The options of one subcommand, each with its default in the help text.
void addOptions(QCommandLineParser &parser, Scope scope);

// Flags over environment over settings file over defaults. Creates the data folder (private
// to its owner) when it does not exist, except for Probe. On failure, a one-line reason.
[[nodiscard]] std::optional<ServerSettings> load(const QCommandLineParser &parser,
                                                 const QProcessEnvironment &environment,
                                                 QString *error, Scope scope = Scope::Serve);

// "90", "90s", "15m", "8h", "30d" as milliseconds; nullopt when malformed or not positive.
[[nodiscard]] std::optional<qint64> parseDuration(const QString &text);

// The default data folder: $XDG_DATA_HOME/zemvista-server (~/.local/share/zemvista-server).
[[nodiscard]] QString defaultDataDir();

}  // namespace SettingsLoader
