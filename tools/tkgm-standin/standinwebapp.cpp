#include "standinwebapp.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

QByteArray webFile(const QString &name)
{
    QFile file(QStringLiteral(":/tkgm-standin/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("tkgm-standin: web file %s is missing", qPrintable(name));
    return file.readAll();
}

QByteArray downloadFixture(const QString &format)
{
    QFile file(QStringLiteral(":/tkgm-standin/data/download/parsel.") + format);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

StandinResponse textAnswer(int statusCode, const QString &text)
{
    StandinResponse response;
    response.statusCode = statusCode;
    response.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    response.body = text.toUtf8();
    return response;
}

struct Format
{
    QByteArray contentType;
    QString extension;
};

std::optional<Format> format(const QString &name)
{
    static const QHash<QString, Format> formats = {
        {QStringLiteral("dxf"), {"application/dxf", QStringLiteral("dxf")}},
        {QStringLiteral("pdf"), {"application/pdf", QStringLiteral("pdf")}},
        {QStringLiteral("kml"), {"application/vnd.google-earth.kml+xml", QStringLiteral("kml")}},
        {QStringLiteral("geojson"), {"application/geo+json", QStringLiteral("geojson")}},
        {QStringLiteral("shape"), {"application/zip", QStringLiteral("zip")}},
    };
    const auto found = formats.constFind(name.toLower());
    if (found == formats.cend())
        return std::nullopt;
    return *found;
}

// The parcel and format a download names, from the query of a GET or the form body of a POST.
QUrlQuery downloadFields(const QHttpServerRequest &request)
{
    if (request.method() == QHttpServerRequest::Method::Post) {
        QUrlQuery body(QString::fromUtf8(request.body()).replace(u'+', u' '));
        if (!body.isEmpty())
            return body;
    }
    return QUrlQuery(request.url());
}

QString fileNameFor(const QUrlQuery &fields, const Format &format)
{
    return QStringLiteral("TKGM_%1_%2_%3.%4")
        .arg(fields.queryItemValue(QStringLiteral("mahalleId")),
             fields.queryItemValue(QStringLiteral("ada")),
             fields.queryItemValue(QStringLiteral("parsel")), format.extension);
}

}  // namespace

std::optional<StandinResponse> StandinWebApp::respond(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    if (path == u"/" || path == u"/index.html")
        return page(request);
    if (path == u"/parselsorgu.js" || path == u"/parselsorgu.css") {
        StandinResponse response;
        response.contentType = path.endsWith(u".js")
                                   ? QByteArrayLiteral("text/javascript; charset=utf-8")
                                   : QByteArrayLiteral("text/css; charset=utf-8");
        response.body = webFile(path.mid(1));
        return response;
    }
    if (path == u"/web/indir")
        return download(request);
    if (path == u"/web/dosya")
        return fileAsJson(request);
    return std::nullopt;
}

StandinResponse StandinWebApp::page(const QHttpServerRequest &request)
{
    StandinResponse response;
    response.contentType = QByteArrayLiteral("text/html; charset=utf-8");
    response.body = webFile(QStringLiteral("index.html"));
    if (!hasSession(request)) {
        const QByteArray session = QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                       .rightJustified(16, '0');
        m_sessions.insert(session);
        response.extraHeaders.append(
            {QByteArrayLiteral("Set-Cookie"),
             sessionCookie + '=' + session + "; Path=/; HttpOnly; SameSite=Lax"});
    }
    return response;
}

bool StandinWebApp::hasSession(const QHttpServerRequest &request) const
{
    const QList<QByteArray> pairs = request.value(QByteArrayLiteral("Cookie")).split(';');
    for (const QByteArray &pair : pairs) {
        const QByteArray trimmed = pair.trimmed();
        if (trimmed.startsWith(sessionCookie + '=') &&
            m_sessions.contains(trimmed.mid(sessionCookie.size() + 1)))
            return true;
    }
    return false;
}

StandinResponse StandinWebApp::download(const QHttpServerRequest &request) const
{
    if (!hasSession(request))
        return textAnswer(
            401, QStringLiteral("Oturum bulunamadı: parsel sorgu sayfasını yeniden açın."));
    const QUrlQuery fields = downloadFields(request);
    const std::optional<Format> chosen = format(fields.queryItemValue(QStringLiteral("bicim")));
    const QByteArray bytes =
        chosen ? downloadFixture(chosen->extension == u"zip" ? QStringLiteral("shape")
                                                             : chosen->extension)
               : QByteArray();
    if (!chosen || bytes.isEmpty())
        return textAnswer(404, QStringLiteral("Bu biçimde dosya yok."));
    StandinResponse response;
    response.contentType = chosen->contentType;
    response.body = bytes;
    response.extraHeaders.append(
        {QByteArrayLiteral("Content-Disposition"),
         "attachment; filename=\"" + fileNameFor(fields, *chosen).toUtf8() + '"'});
    return response;
}

// The file inside a JSON answer, as single-page applications often fetch files before they
// hand them to the user through an object address.
StandinResponse StandinWebApp::fileAsJson(const QHttpServerRequest &request) const
{
    if (!hasSession(request))
        return textAnswer(
            401, QStringLiteral("Oturum bulunamadı: parsel sorgu sayfasını yeniden açın."));
    const QJsonObject asked = QJsonDocument::fromJson(request.body()).object();
    QUrlQuery fields;
    for (const char *key : {"mahalleId", "ada", "parsel", "bicim"})
        fields.addQueryItem(QLatin1String(key),
                            asked.value(QLatin1String(key)).toVariant().toString());
    const std::optional<Format> chosen = format(fields.queryItemValue(QStringLiteral("bicim")));
    if (!chosen)
        return textAnswer(404, QStringLiteral("Bu biçimde dosya yok."));
    const QByteArray bytes =
        downloadFixture(chosen->extension == u"zip" ? QStringLiteral("shape") : chosen->extension);
    StandinResponse response;
    response.body =
        QJsonDocument(QJsonObject{
                          {QStringLiteral("ad"), fileNameFor(fields, *chosen)},
                          {QStringLiteral("tur"), QString::fromLatin1(chosen->contentType)},
                          {QStringLiteral("veri"), QString::fromLatin1(bytes.toBase64())},
                      })
            .toJson(QJsonDocument::Compact);
    return response;
}
