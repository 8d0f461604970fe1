// zemvista-panel-demo: a server with a month of made-up usage, for looking at the admin panel
// in a browser and for its browser test. Prints "zemvista-panel-demo: ORIGIN" once ready and
// runs until it is ended.
//   zemvista-panel-demo [--port N] [--admin-password PASSWORD]
#include "serverfixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// Posts body as JSON, adding a Bearer header only when token is non-empty, and blocks in a local
// event loop until the reply finishes; a failed or non-JSON reply gives an empty object, which
// most callers ignore.
QJsonObject post(QNetworkAccessManager &network, const QString &url, const QJsonObject &body,
                 const QString &token = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// One place a query names; mahalleId is both the value posted and what decides whether the query
// fails.
struct Place
{
    int mahalleId;
    const char *il;
    const char *ilce;
    const char *mahalle;
};

// random.bounded(4) picks these with equal odds; every query at the entry with id 999999 is
// reported as hitting the daily limit.
const Place places[] = {
    {123992, "Ankara", "Çankaya", "Kızılay"},
    {812, "İstanbul", "Kadıköy", "Moda"},
    {4411, "İzmir", "Konak", "Alsancak"},
    {999999, "Ankara", "Keçiören", "Etlik"},
};

const char *const dailyLimit =
    "TkgmApiException: Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir "
    "süre sonra tekrar deneyin.";

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // The default port 0 asks for a free port, and origin() later reports the one actually used.
    const QCommandLineOption portOption(u"port"_qs, u"Port on 127.0.0.1 (default: free)."_qs,
                                        u"N"_qs, u"0"_qs);
    const QCommandLineOption passwordOption(
        u"admin-password"_qs, u"Give admin this password instead of the initial one."_qs,
        u"PASSWORD"_qs);
    parser.addOption(portOption);
    parser.addOption(passwordOption);
    parser.process(app);

    ServerSettings settings = ServerFixture::testSettings();
    settings.listen = u"127.0.0.1:"_qs + parser.value(portOption);
    // The pages state the password rule: show the one an operator gets.
    settings.passwordMinLength = ServerSettings().passwordMinLength;
    ServerFixture server(ServerFixture::Backend::Sqlite, settings);
    // The month begins 29 days ago, in the morning.
    server.clock().set(
        QDateTime(QDate::currentDate().addDays(-29), QTime(8, 30)).toMSecsSinceEpoch());
    // A failed start prints the reason and ends with exit code 1.
    if (!server.start()) {
        std::fprintf(stderr, "zemvista-panel-demo: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The second person is an administrator and the fourth has no e-mail address.
    const QList<std::tuple<QString, QString, QString, QString>> people = {
        {u"ayse"_qs, u"Ayşe Yılmaz"_qs, u"ayse.yilmaz@ornekbelediye.bel.tr"_qs, u"user"_qs},
        {u"mehmet"_qs, u"Mehmet Demir"_qs, u"mehmet.demir@ornekbelediye.bel.tr"_qs, u"admin"_qs},
        {u"zeynep"_qs, u"Zeynep Kaya"_qs, u"zeynep@harita-ofisi.com.tr"_qs, u"user"_qs},
        {u"kemal"_qs, u"Kemal Aksoy"_qs, QString(), u"user"_qs},
    };
    for (const auto &[name, display, email, role] : people) {
        // Each password is "parola-" followed by the user name, which the daily logins reuse.
        if (!server.addUser(name, u"parola-"_qs + name, role, display, email))
            return 1;
    }

    QNetworkAccessManager network;
    const QString api = server.origin() + u"/api/"_qs;
    // A fixed seed repeats the same sequence of draws, but the weekend test depends on today's
    // date, so the totals can still differ between runs.
    QRandomGenerator random(20261215);
    // Day 0 is 29 days ago and day 29 is today; the clock moves to the next morning after each
    // day.
    for (int day = 0; day < 30; ++day) {
        // Saturday and Sunday are 6 and 7, and on them each user makes 0 to 2 queries instead of 0
        // to 13.
        const bool weekend =
            QDateTime::fromMSecsSinceEpoch(server.clock().nowMs()).date().dayOfWeek() >= 6;
        for (const auto &[name, display, email, role] : people) {
            // Day 20 is nine days ago, so the fourth user's last activity is then; it is
            // deactivated after the loop.
            if (name == u"kemal"_qs && day > 20)
                continue;
            const QJsonObject grant =
                post(network, api + u"auth/login"_qs,
                     {{u"username"_qs, name},
                      {u"password"_qs, u"parola-"_qs + name},
                      {u"deviceId"_qs, u"d3m0"_qs + name},
                      {u"deviceLabel"_qs, u"Windows — "_qs + name.toUpper()}});
            // A failed login leaves the token empty, and the telemetry posts then go without
            // authorization.
            const QString token = grant.value(u"accessToken"_qs).toString();
            const int queries = int(random.bounded(weekend ? 3 : 14));
            for (int i = 0; i < queries; ++i) {
                const Place &place = places[random.bounded(4)];
                const bool limited = place.mahalleId == 999999;
                // One in ten queries at the other places reports a parcel not found.
                const bool missing = !limited && random.bounded(10) == 0;
                const bool success = !limited && !missing;
                const QString ada = QString::number(100 + random.bounded(3000));
                const QString parsel = QString::number(1 + random.bounded(90));
                post(network, api + u"telemetry/query"_qs,
                     {{u"queryType"_qs, u"ada_parsel"_qs},
                      {u"mahalleId"_qs, place.mahalleId},
                      {u"ada"_qs, ada},
                      {u"parsel"_qs, parsel},
                      {u"il"_qs, QString::fromUtf8(place.il)},
                      {u"ilce"_qs, QString::fromUtf8(place.ilce)},
                      {u"mahalle"_qs, QString::fromUtf8(place.mahalle)},
                      {u"success"_qs, success},
                      {u"errorMessage"_qs,
                       limited   ? QJsonValue(QString::fromUtf8(dailyLimit))
                       : missing ? QJsonValue(u"TkgmApiException: Parsel bulunamadı."_qs)
                                 : QJsonValue()},
                      {u"durationMs"_qs, 250 + int(random.bounded(900))},
                      {u"deviceId"_qs, u"d3m0"_qs + name}},
                     token);
                // Only a successful query may be followed by a download, and one in three of those
                // is skipped.
                if (!success || random.bounded(3) == 0)
                    continue;
                // dxf appears three times among seven, so it is drawn with odds of 3/7.
                static const char *const formats[] = {"dxf", "dxf",     "dxf",  "pdf",
                                                      "kml", "geojson", "shape"};
                const QString format = QString::fromLatin1(formats[random.bounded(7)]);
                const bool dxf = format == u"dxf"_qs;
                // One download in fourteen fails; a failed one has no file size, and the dxf
                // figures are sent only for successful dxf downloads.
                const bool failed = random.bounded(14) == 0;
                // Place 812, ada 1500, parsel 7 as pdf gives a name ending in -812-1500-7.pdf.
                const QString fileName =
                    u"tkgm-parsel-%1-%2-%3.%4"_qs.arg(place.mahalleId).arg(ada, parsel, format);
                post(network, api + u"telemetry/download"_qs,
                     {{u"format"_qs, format},
                      {u"mahalleId"_qs, place.mahalleId},
                      {u"ada"_qs, ada},
                      {u"parsel"_qs, parsel},
                      {u"fileName"_qs, fileName},
                      {u"fileSize"_qs,
                       failed ? QJsonValue() : QJsonValue(4000 + int(random.bounded(60000)))},
                      {u"success"_qs, !failed},
                      {u"errorMessage"_qs,
                       failed ? QJsonValue(u"İndirme hatası: HttpException: Sunucu hata kodu "
                                           "döndürdü: 503 — https://cbsapi.tkgm.gov.tr/"_qs)
                              : QJsonValue()},
                      {u"durationMs"_qs, 800 + int(random.bounded(4000))},
                      {u"dxfFixed"_qs, dxf && !failed},
                      {u"nanFixed"_qs,
                       dxf && !failed ? QJsonValue(int(random.bounded(40))) : QJsonValue()},
                      {u"coordsTransformed"_qs,
                       dxf && !failed ? QJsonValue(20 + int(random.bounded(400))) : QJsonValue()},
                      {u"deviceId"_qs, u"d3m0"_qs + name}},
                     token);
                // The clock moves only after a download, so at most 4 × 13 × 20 s, about 17
                // minutes, pass in a day, and no day runs past midnight.
                server.clock().advance(20s);
            }
        }
        const QDate today = QDateTime::fromMSecsSinceEpoch(server.clock().nowMs()).date();
        // The next day starts at 8:30 however far the clock moved.
        server.clock().set(QDateTime(today.addDays(1), QTime(8, 30)).toMSecsSinceEpoch());
    }
    // The clock stays in the present from here on.
    server.clock().set(QDateTime::currentMSecsSinceEpoch());
    // The user is deactivated only after its history is recorded, so its usage stays and it shows
    // as inactive.
    if (!server.setActive(u"kemal"_qs, false))
        return 1;
    // Someone keeps guessing zeynep's password: the users page shows the lock and "Kilidi aç".
    for (int i = 0; i < 5; ++i) {
        post(network, api + u"auth/login"_qs,
             {{u"username"_qs, u"zeynep"_qs},
              {u"password"_qs, u"tahmin-%1"_qs.arg(i)},
              {u"deviceId"_qs, u"d3m0x"_qs},
              {u"deviceLabel"_qs, u"Windows — X"_qs}});
    }
    // Without the option, admin keeps the initial password.
    if (parser.isSet(passwordOption) &&
        !server.setPassword(u"admin"_qs, parser.value(passwordOption)))
        return 1;
    // The browser test waits for this line, and the flush sends it at once even when stdout is a
    // pipe.
    std::printf("zemvista-panel-demo: %s\n", qPrintable(server.origin()));
    std::fflush(stdout);
    return app.exec();
}
