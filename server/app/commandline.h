// What the subcommands of zemvista-server share: one-line failures, settings from the command
// line, and passwords from standard input.
#pragma once

#include "accountservice.h"
#include "serversettings.h"

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

// Prints "zemvista-server: REASON" on stderr; returns the exit status 1.
int fail(const QString &reason);

// Parses a subcommand's arguments (arguments[0] is the subcommand) with its options and the
// settings of its scope. Prints the help and sets *exitCode to 0 for --help; prints a reason
// and sets *exitCode on errors. Otherwise returns the settings.
std::optional<ServerSettings> parseCommand(QCommandLineParser &parser, const QStringList &arguments,
                                           SettingsLoader::Scope scope, const QString &synopsis,
                                           int *exitCode);

// One line from standard input; on a terminal, asked for twice without echo.
std::optional<QString> readPassword(const QString &username, QString *error);

// The admin tool's wording of an account problem.
QString describe(AccountProblem problem, const QString &username, int passwordMinLength);

int serveCommand(const QStringList &arguments);
int migrateCommand(const QStringList &arguments);
int userCommand(const QStringList &arguments);
int healthcheckCommand(const QStringList &arguments);
