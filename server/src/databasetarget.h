// Which database the service uses: the SQLite file in the data folder (the default), another
// SQLite file ("sqlite:PATH"), or a PostgreSQL server
// ("postgresql://USER:PASSWORD@HOST:PORT/NAME?host=/run/postgresql&sslmode=require").
#pragma once

#include <QString>

#include <optional>

struct DatabaseTarget
{
    enum class Kind { Sqlite, Postgresql };

    Kind kind = Kind::Sqlite;
    QString sqlitePath;
    QString host;
    int port = -1;
    QString name;
    QString user;
    QString password;
    QString connectOptions;  // QPSQL's "key=value;key=value" form of the URL's query

    static constexpr const char *defaultSqliteFile = "zemvista-server.sqlite";

    // Reads a URL; an empty one means the SQLite file in dataDir. The error is one line.
    [[nodiscard]] static std::optional<DatabaseTarget> parse(const QString &url,
                                                             const QString &dataDir,
                                                             QString *error);
    // For messages and logs: the URL without its password.
    [[nodiscard]] QString describe() const;
};
