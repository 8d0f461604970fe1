#include "serversettings.h"

#include "databasetarget.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace {

using SettingsLoader::Scope;

QString durationText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    if (seconds % 86400 == 0)
        return QString::number(seconds / 86400) + u'd';
    if (seconds % 3600 == 0)
        return QString::number(seconds / 3600) + u'h';
    if (seconds % 60 == 0)
        return QString::number(seconds / 60) + u'm';
    return QString::number(seconds) + u's';
}

bool setDuration(qint64 &target, const QString &value, QString *error)
{
    const auto parsed = SettingsLoader::parseDuration(value);
    if (!parsed) {
        *error = u"expected a duration such as 90s, 15m, 8h or 30d"_qs;
        return false;
    }
    target = *parsed;
    return true;
}

bool setInteger(int &target, const QString &value, int minimum, QString *error)
{
    bool ok = false;
    const int parsed = value.trimmed().toInt(&ok);
    if (!ok || parsed < minimum) {
        *error = u"expected a whole number of at least %1"_qs.arg(minimum);
        return false;
    }
    target = parsed;
    return true;
}

struct Definition
{
    const char *name;
    const char *valueName;
    const char *help;
    Scope scope;  // Admin: every subcommand; Serve: serve only
    std::function<QString(const ServerSettings &)> shown;
    std::function<bool(ServerSettings &, const QString &, QString *)> apply;
};

const QList<Definition> &definitions()
{
    static const QList<Definition> list = {
        {"database", "URL",
         "Database: postgresql://USER:PASSWORD@HOST:PORT/NAME (with options such as "
         "?sslmode=require or ?host=/run/postgresql), or sqlite:FILE",
         Scope::Admin,
         [](const ServerSettings &) {
             return u"sqlite:DATA/"_qs + QLatin1String(DatabaseTarget::defaultSqliteFile);
         },
         [](ServerSettings &s, const QString &v, QString *) {
             s.databaseUrl = v.trimmed();
             return true;
         }},
        {"initial-admin-password", "PASSWORD",
         "Password of the administrator \"admin\" created at the first use of a database; it "
         "must be changed before the server listens beyond loopback",
         Scope::Admin, [](const ServerSettings &s) { return s.initialAdminPassword; },
         [](ServerSettings &s, const QString &v, QString *error) {
             if (v.isEmpty()) {
                 *error = u"must not be empty"_qs;
                 return false;
             }
             s.initialAdminPassword = v;
             return true;
         }},
        {"password-min-length", "N", "Shortest password the admin tool and panel accept",
         Scope::Admin, [](const ServerSettings &s) { return QString::number(s.passwordMinLength); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.passwordMinLength, v, 1, error);
         }},
        {"password-hash-memory", "MIB", "Memory of one Argon2id password hash in MiB (at least 64)",
         Scope::Admin,
         [](const ServerSettings &s) { return QString::number(s.hashCost.memoryBytes >> 20); },
         [](ServerSettings &s, const QString &v, QString *error) {
             int mib = 0;
             if (!setInteger(mib, v, int(HashCost::interactive().memoryBytes >> 20), error))
                 return false;
             s.hashCost.memoryBytes = quint64(mib) << 20;
             return true;
         }},
        {"password-hash-passes", "N", "Passes of one Argon2id password hash (at least 2)",
         Scope::Admin,
         [](const ServerSettings &s) { return QString::number(s.hashCost.iterations); },
         [](ServerSettings &s, const QString &v, QString *error) {
             int passes = 0;
             if (!setInteger(passes, v, int(HashCost::interactive().iterations), error))
                 return false;
             s.hashCost.iterations = quint64(passes);
             return true;
         }},
        {"listen", "ADDR:PORT",
         "Address and port to listen on; anything but loopback needs the initial admin "
         "password changed first",
         Scope::Serve, [](const ServerSettings &s) { return s.listen; },
         [](ServerSettings &s, const QString &v, QString *) {
             s.listen = v.trimmed();
             return true;
         }},
        {"tls-cert", "FILE", "TLS certificate chain (PEM); serves HTTPS with --tls-key",
         Scope::Serve, [](const ServerSettings &) { return u"none"_qs; },
         [](ServerSettings &s, const QString &v, QString *) {
             s.tlsCertificate = v;
             return true;
         }},
        {"tls-key", "FILE", "TLS private key (PEM) of --tls-cert", Scope::Serve,
         [](const ServerSettings &) { return u"none"_qs; },
         [](ServerSettings &s, const QString &v, QString *) {
             s.tlsKey = v;
             return true;
         }},
        {"access-token-ttl", "DURATION", "Lifetime of an access token", Scope::Serve,
         [](const ServerSettings &s) { return durationText(s.accessTokenTtlMs); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setDuration(s.accessTokenTtlMs, v, error);
         }},
        {"refresh-token-ttl", "DURATION",
         "Lifetime of a refresh token; every renewal starts it again", Scope::Serve,
         [](const ServerSettings &s) { return durationText(s.refreshTokenTtlMs); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setDuration(s.refreshTokenTtlMs, v, error);
         }},
        {"login-limit-per-name", "N", "Failed sign-ins allowed per user name in the window",
         Scope::Serve, [](const ServerSettings &s) { return QString::number(s.loginLimitPerName); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.loginLimitPerName, v, 1, error);
         }},
        {"login-limit-per-address", "N", "Failed sign-ins allowed per client address in the window",
         Scope::Serve,
         [](const ServerSettings &s) { return QString::number(s.loginLimitPerAddress); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.loginLimitPerAddress, v, 1, error);
         }},
        {"login-limit-window", "DURATION", "Window in which failed sign-ins are counted",
         Scope::Serve, [](const ServerSettings &s) { return durationText(s.loginLimitWindowMs); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setDuration(s.loginLimitWindowMs, v, error);
         }},
        {"max-body", "BYTES", "Largest request body accepted (413 beyond)", Scope::Serve,
         [](const ServerSettings &s) { return QString::number(s.maxBodyBytes); },
         [](ServerSettings &s, const QString &v, QString *error) {
             int bytes = 0;
             if (!setInteger(bytes, v, 1024, error))
                 return false;
             s.maxBodyBytes = bytes;
             return true;
         }},
        {"request-timeout", "DURATION",
         "Time a client has to send a whole request, headers and body, and to take its answer; "
         "a connection that runs over is closed",
         Scope::Serve, [](const ServerSettings &s) { return durationText(s.requestTimeoutMs); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setDuration(s.requestTimeoutMs, v, error);
         }},
        {"idle-timeout", "DURATION", "Time a kept-alive connection may wait for its next request",
         Scope::Serve, [](const ServerSettings &s) { return durationText(s.idleTimeoutMs); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setDuration(s.idleTimeoutMs, v, error);
         }},
        {"max-connections", "N",
         "Connections held at once; beyond it the one that has waited longest for its request "
         "makes room, or the newcomer is answered 503",
         Scope::Serve, [](const ServerSettings &s) { return QString::number(s.maxConnections); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.maxConnections, v, 1, error);
         }},
        {"max-connections-per-address", "N",
         "Connections held at once from one client address (trusted proxies excepted)",
         Scope::Serve,
         [](const ServerSettings &s) { return QString::number(s.maxConnectionsPerAddress); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.maxConnectionsPerAddress, v, 1, error);
         }},
        {"migrate", "auto|always|never",
         "Whether serve brings an older database schema up to date: auto does on SQLite and "
         "only creates a new schema on PostgreSQL (run zemvista-server migrate there)",
         Scope::Serve,
         [](const ServerSettings &s) {
             switch (s.migrate) {
                 case ServerSettings::Migrate::Always:
                     return u"always"_qs;
                 case ServerSettings::Migrate::Never:
                     return u"never"_qs;
                 case ServerSettings::Migrate::Auto:
                     break;
             }
             return u"auto"_qs;
         },
         [](ServerSettings &s, const QString &v, QString *error) {
             const QString value = v.trimmed();
             if (value == u"auto"_qs)
                 s.migrate = ServerSettings::Migrate::Auto;
             else if (value == u"always"_qs)
                 s.migrate = ServerSettings::Migrate::Always;
             else if (value == u"never"_qs)
                 s.migrate = ServerSettings::Migrate::Never;
             else {
                 *error = u"expected auto, always or never"_qs;
                 return false;
             }
             return true;
         }},
        {"trusted-proxies", "ADDRS",
         "Comma-separated addresses or subnets of reverse proxies whose X-Forwarded-For "
         "names the client",
         Scope::Serve,
         [](const ServerSettings &s) {
             return s.trustedProxies.isEmpty() ? u"none"_qs : s.trustedProxies.join(u',');
         },
         [](ServerSettings &s, const QString &v, QString *) {
             s.trustedProxies.clear();
             for (const QString &part : v.split(u',', Qt::SkipEmptyParts))
                 s.trustedProxies.append(part.trimmed());
             return true;
         }},
        {"panel-session-ttl", "DURATION", "Lifetime of an admin panel sign-in", Scope::Serve,
         [](const ServerSettings &s) { return durationText(s.panelSessionTtlMs); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setDuration(s.panelSessionTtlMs, v, error);
         }},
        {"hash-threads", "N", "Threads that hash and check passwords", Scope::Serve,
         [](const ServerSettings &s) { return QString::number(s.hashThreads); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.hashThreads, v, 1, error);
         }},
        {"metrics-token", "TOKEN",
         "Bearer token that lets /metrics be read from beyond loopback or through a proxy: at "
         "least 16 characters, no blanks. Keep it in the settings file, not on the command line",
         Scope::Serve, [](const ServerSettings &) { return u"none"_qs; },
         [](ServerSettings &s, const QString &v, QString *error) {
             const bool printable = std::all_of(v.cbegin(), v.cend(), [](QChar c) {
                 return c.unicode() > 0x20 && c.unicode() < 0x7f;
             });
             if (v.size() < 16 || !printable) {
                 *error = u"expected at least 16 visible ASCII characters"_qs;
                 return false;
             }
             s.metricsToken = v;
             return true;
         }},
        {"hash-queue", "N",
         "Sign-ins whose password may be checked or wait for a check at once; more are "
         "answered 503 with Retry-After",
         Scope::Serve, [](const ServerSettings &s) { return QString::number(s.hashQueue); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.hashQueue, v, 1, error);
         }},
        {"database-connections", "N", "Connections to PostgreSQL (SQLite uses one)", Scope::Serve,
         [](const ServerSettings &s) { return QString::number(s.databaseConnections); },
         [](ServerSettings &s, const QString &v, QString *error) {
             return setInteger(s.databaseConnections, v, 1, error);
         }},
    };
    return list;
}

QString environmentName(const char *name)
{
    return u"ZEMVISTA_SERVER_"_qs + QString::fromLatin1(name).toUpper().replace(u'-', u'_');
}

const QString dataOption = u"data"_qs;
const QString configOption = u"config"_qs;

}  // namespace

std::optional<qint64> SettingsLoader::parseDuration(const QString &text)
{
    QString value = text.trimmed();
    qint64 unit = 1000;
    if (!value.isEmpty()) {
        switch (value.back().unicode()) {
            case u's':
                value.chop(1);
                break;
            case u'm':
                unit = 60 * 1000;
                value.chop(1);
                break;
            case u'h':
                unit = 3600 * 1000;
                value.chop(1);
                break;
            case u'd':
                unit = 24 * 3600 * 1000;
                value.chop(1);
                break;
            default:
                break;
        }
    }
    bool ok = false;
    const qint64 amount = value.toLongLong(&ok);
    if (!ok || amount <= 0 || amount > 3650LL * 24 * 3600 * 1000 / unit)
        return std::nullopt;
    return amount * unit;
}

QString SettingsLoader::defaultDataDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(u"zemvista-server"_qs);
}

void SettingsLoader::addOptions(QCommandLineParser &parser, Scope scope)
{
    const ServerSettings defaults;
    parser.addOption(QCommandLineOption(
        dataOption,
        u"Data folder: the SQLite database and the settings file %1 (default %2)"_qs.arg(
            QLatin1String(ServerSettings::fileName), defaultDataDir()),
        u"DIR"_qs));
    parser.addOption(QCommandLineOption(
        configOption,
        u"Settings file, for one kept apart from the data, e.g. under /etc (default "
        "DATA/%1)"_qs.arg(QLatin1String(ServerSettings::fileName)),
        u"FILE"_qs));
    for (const Definition &definition : definitions()) {
        if (scope == Scope::Admin && definition.scope == Scope::Serve)
            continue;
        parser.addOption(QCommandLineOption(
            QLatin1String(definition.name),
            u"%1 (default %2)"_qs.arg(QLatin1String(definition.help), definition.shown(defaults)),
            QLatin1String(definition.valueName)));
    }
}

std::optional<ServerSettings> SettingsLoader::load(const QCommandLineParser &parser,
                                                   const QProcessEnvironment &environment,
                                                   QString *error, Scope scope)
{
    ServerSettings settings;
    settings.dataDir = parser.isSet(dataOption) ? parser.value(dataOption)
                       : environment.contains(environmentName("data"))
                           ? environment.value(environmentName("data"))
                           : defaultDataDir();
    settings.dataDir = QDir(settings.dataDir).absolutePath();
    if (scope != Scope::Probe && !QDir(settings.dataDir).exists()) {
        if (!QDir().mkpath(settings.dataDir)) {
            *error = u"cannot create the data folder %1"_qs.arg(settings.dataDir);
            return std::nullopt;
        }
        // It will hold password hashes.
        QFile::setPermissions(settings.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
    }

    const auto apply = [&](const Definition &definition, const QString &value,
                           const QString &where) {
        QString reason;
        if (definition.apply(settings, value, &reason))
            return true;
        const bool isSecret = qstrcmp(definition.name, "initial-admin-password") == 0 ||
                              qstrcmp(definition.name, "metrics-token") == 0;
        *error = u"%1: invalid %2 '%3': %4"_qs.arg(where, QLatin1String(definition.name),
                                                   isSecret ? u"…"_qs : value, reason);
        return false;
    };

    // A settings file named by --config must be there; the data folder's own is optional.
    const QString named = parser.isSet(configOption) ? parser.value(configOption)
                                                     : environment.value(environmentName("config"));
    QFile file(named.isEmpty()
                   ? QDir(settings.dataDir).filePath(QLatin1String(ServerSettings::fileName))
                   : named);
    if (!named.isEmpty() || file.exists()) {
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *error = u"cannot read %1: %2"_qs.arg(file.fileName(), file.errorString());
            return std::nullopt;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const qsizetype equals = line.indexOf(u'=');
            const QString where = u"%1:%2"_qs.arg(file.fileName()).arg(lineNumber);
            if (equals < 0) {
                *error = where + u": expected 'name = value'"_qs;
                return std::nullopt;
            }
            const QString key = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1).trimmed();
            const auto found =
                std::find_if(definitions().cbegin(), definitions().cend(),
                             [&](const Definition &d) { return key == QLatin1String(d.name); });
            if (found == definitions().cend()) {
                *error = u"%1: unknown setting '%2'"_qs.arg(where, key);
                return std::nullopt;
            }
            if (!apply(*found, value, where))
                return std::nullopt;
        }
    }
    for (const Definition &definition : definitions()) {
        const QString name = environmentName(definition.name);
        if (environment.contains(name) && !apply(definition, environment.value(name), name))
            return std::nullopt;
    }
    for (const Definition &definition : definitions()) {
        const QString name = QLatin1String(definition.name);
        if (parser.optionNames().contains(name) &&
            !apply(definition, parser.value(name), u"--"_qs + name))
            return std::nullopt;
    }
    if (settings.tlsCertificate.isEmpty() != settings.tlsKey.isEmpty()) {
        *error = u"--tls-cert and --tls-key go together"_qs;
        return std::nullopt;
    }
    return settings;
}
