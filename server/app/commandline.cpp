/*
 * The subcommands' shared plumbing. fail writes one line to stderr and yields status 1.
 * parseCommand adds the help option and the scope's settings options, parses, then hands the
 * parser and the process environment to SettingsLoader::load, reporting an exit status through
 * *exitCode whenever it returns no settings. readPassword reads through readLine, which turns
 * terminal echo off only for the read and restores it afterwards. describe maps each
 * AccountProblem to the admin tool's message.
 */
#include "commandline.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

int fail(const QString &reason)
{
    QString line = reason;
    // Newlines become spaces so a multi-line reason, such as a parser error, still prints as one
    // stderr line.
    line.replace(u'\n', u' ');
    std::fputs(("zemvista-server: " + line.toStdString() + "\n").c_str(), stderr);
    return 1;
}

std::optional<ServerSettings> parseCommand(QCommandLineParser &parser, const QStringList &arguments,
                                           SettingsLoader::Scope scope, const QString &synopsis,
                                           int *exitCode)
{
    const QCommandLineOption help({u"h"_qs, u"help"_qs}, u"Shows this help."_qs);
    parser.addOption(help);
    SettingsLoader::addOptions(parser, scope);
    // With this mode a single dash followed by a word, as in "-listen", is read as the long option
    // "--listen".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList withProgram = arguments;
    // QCommandLineParser::parse takes the first element as the program name, so this keeps the
    // subcommand as the first positional argument. That is why callers expect exactly one
    // positional argument.
    withProgram.prepend(u"zemvista-server"_qs);
    // A parse error gives exit status 2, set apart from fail's 1, and the hint names the
    // subcommand so the user can ask for its help.
    if (!parser.parse(withProgram)) {
        *exitCode = 2;
        fail(parser.errorText() + u" (see zemvista-server "_qs + arguments.first() +
             u" --help)"_qs);
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        // helpText begins with Qt's own "Usage:" line; cutting at the first newline drops it in
        // favour of the subcommand's synopsis.
        QTextStream(stdout) << "Usage: zemvista-server " << synopsis
                            << text.mid(text.indexOf(u'\n'));
        *exitCode = 0;
        return std::nullopt;
    }
    QString error;
    auto settings =
        SettingsLoader::load(parser, QProcessEnvironment::systemEnvironment(), &error, scope);
    if (!settings) {
        *exitCode = fail(error);
        return std::nullopt;
    }
    return settings;
}

namespace {

std::optional<std::string> readLine(bool echo)
{
    termios saved{};
    // Echo is touched only when stdin is a terminal whose attributes could be read; saved is the
    // state restored afterwards.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal && !echo) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards any input typed before echo was turned off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (terminal && !echo) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so a newline keeps the next prompt on its own line.
        std::fputs("\n", stderr);
    }
    if (!got)
        return std::nullopt;
    // Drops the carriage return of CRLF input: "secret\r" becomes "secret".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

std::optional<QString> readPassword(const QString &username, QString *error)
{
    if (isatty(STDIN_FILENO)) {
        std::fputs(("Password for " + username.toStdString() + ": ").c_str(), stderr);
        const auto first = readLine(false);
        std::fputs("Again: ", stderr);
        const auto second = readLine(false);
        // A failed read of either line is reported as the same "differ" error as a mismatch. Two
        // equal empty lines pass here.
        if (!first || !second || *first != *second) {
            *error = u"the two passwords differ"_qs;
            return std::nullopt;
        }
        return QString::fromStdString(*first);
    }
    // Without a terminal, exactly one line is read with echo left alone; end of input or an empty
    // line fails.
    const auto line = readLine(true);
    if (!line || line->empty()) {
        *error = u"no password on standard input (one line expected)"_qs;
        return std::nullopt;
    }
    return QString::fromStdString(*line);
}

QString describe(AccountProblem problem, const QString &username, int passwordMinLength)
{
    switch (problem) {
        case AccountProblem::InvalidUsername:
            return u"invalid user name '%1': 1 to 64 characters, no blanks or control characters"_qs
                .arg(username);
        case AccountProblem::UsernameTaken:
            return u"a user named '%1' exists already"_qs.arg(username);
        case AccountProblem::NoSuchUser:
            return u"no user named '%1'"_qs.arg(username);
        case AccountProblem::PasswordTooShort:
            // The minimum comes from the caller, while the maximum below is a fixed 1024.
            return u"the password needs at least %1 characters"_qs.arg(passwordMinLength);
        case AccountProblem::PasswordTooLong:
            return u"the password may have at most 1024 characters"_qs;
        case AccountProblem::PasswordIsInitial:
            return u"the password must differ from the initial administrator password"_qs;
        case AccountProblem::InvalidRole:
            return u"the role must be admin or user"_qs;
        case AccountProblem::InvalidEmail:
            return u"invalid e-mail address"_qs;
        case AccountProblem::InvalidDisplayName:
            return u"invalid display name: at most 200 characters, no control characters"_qs;
    }
    // Reached only for a value outside the listed enumerators.
    return u"invalid input"_qs;
}
