// tkgm-standin: the land-registry stand-in as a program, for running the application and
// zemvista-cli offline. Serves the web origin and the API base on one port of 127.0.0.1.
#include "tkgmstandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tkgm-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loopback stand-in for the land registry's web application and GIS web API."));
    parser.addHelpOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1 (default %1).").arg(TkgmStandin::defaultPort),
        QStringLiteral("N"), QString::number(TkgmStandin::defaultPort));
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Append each request as a JSON line to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption dailyLimitOption(
        QStringLiteral("daily-limit"),
        QStringLiteral("Refuse every API request after N answers in a day, with the registry's "
                       "daily-limit message, until the date changes or /standin/new-day is "
                       "requested."),
        QStringLiteral("N"));
    parser.addOption(portOption);
    parser.addOption(logOption);
    parser.addOption(dailyLimitOption);
    parser.process(app);

    std::optional<int> dailyLimit;
    if (parser.isSet(dailyLimitOption)) {
        bool ok = false;
        dailyLimit = parser.value(dailyLimitOption).toInt(&ok);
        if (!ok || *dailyLimit < 0) {
            QTextStream(stderr) << "tkgm-standin: invalid daily limit "
                                << parser.value(dailyLimitOption) << "\n";
            return 1;
        }
    }

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        QTextStream(stderr) << "tkgm-standin: invalid port " << parser.value(portOption) << "\n";
        return 1;
    }

    QFile log;
    if (parser.isSet(logOption)) {
        log.setFileName(parser.value(logOption));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream(stderr) << "tkgm-standin: " << log.fileName() << ": " << log.errorString()
                                << "\n";
            return 1;
        }
    }

    TkgmStandin standin;
    standin.setDailyLimit(dailyLimit);
    if (!standin.listen(quint16(port)))
        return 1;
    QObject::connect(
        &standin, &TkgmStandin::requestRecorded, &app, [&log](const RecordedRequest &request) {
            QTextStream(stdout) << request.method << ' ' << request.target << Qt::endl;
            if (log.isOpen()) {
                log.write(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact));
                log.write("\n");
                log.flush();
            }
        });
    QTextStream(stdout) << "tkgm-standin: web origin " << standin.webOrigin() << ", API base "
                        << standin.apiBase() << Qt::endl;
    if (dailyLimit)
        QTextStream(stdout) << "tkgm-standin: refusing after " << *dailyLimit
                            << " API answers a day" << Qt::endl;
    return app.exec();
}
