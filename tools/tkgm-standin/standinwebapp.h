// The land registry's web parcel-query application as the stand-in serves it at its web
// origin: a small Turkish page of its own (province, district, neighbourhood, block and
// parcel, a result card, downloads per format) that queries the stand-in's API and starts
// its downloads the ways real pages do. Opening the page sets an HttpOnly session cookie,
// and downloads are answered only with it.
#pragma once

#include "tkgmstandin.h"

#include <QByteArray>
#include <QSet>

#include <optional>

class QHttpServerRequest;

class StandinWebApp
{
public:
    static inline const QByteArray sessionCookie = QByteArrayLiteral("ZVOTURUM");

    // Nothing when the request is not one of the web application's.
    [[nodiscard]] std::optional<StandinResponse> respond(const QHttpServerRequest &request);

private:
    [[nodiscard]] StandinResponse page(const QHttpServerRequest &request);
    [[nodiscard]] bool hasSession(const QHttpServerRequest &request) const;
    [[nodiscard]] StandinResponse download(const QHttpServerRequest &request) const;
    [[nodiscard]] StandinResponse fileAsJson(const QHttpServerRequest &request) const;

    QSet<QByteArray> m_sessions;
};
