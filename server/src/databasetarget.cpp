#include "databasetarget.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

std::optional<DatabaseTarget> DatabaseTarget::parse(const QString &url, const QString &dataDir,
                                                    QString *error)
{
    DatabaseTarget target;
    if (url.isEmpty()) {
        target.sqlitePath = QDir(dataDir).filePath(QLatin1String(defaultSqliteFile));
        return target;
    }
    if (url.startsWith(u"sqlite:"_qs)) {
        QString path = url.mid(7);
        if (path.startsWith(u"//"_qs))
            path = QUrl(url).path();
        if (path.isEmpty()) {
            *error = u"the sqlite: database URL names no file"_qs;
            return std::nullopt;
        }
        target.sqlitePath = QDir(dataDir).absoluteFilePath(path);
        return target;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() ||
        (parsed.scheme() != u"postgresql"_qs && parsed.scheme() != u"postgres"_qs)) {
        *error = u"the database URL must start with postgresql:// or sqlite: (got %1)"_qs.arg(
            parsed.scheme().isEmpty() ? u"no scheme"_qs : parsed.scheme() + u':');
        return std::nullopt;
    }
    target.kind = Kind::Postgresql;
    target.host = parsed.host();
    target.port = parsed.port(-1);
    target.user = parsed.userName();
    target.password = parsed.password();
    target.name = parsed.path().mid(1);
    QStringList options;
    const QUrlQuery query(parsed);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"host"_qs) {
            target.host = value;
        } else if (key == u"port"_qs) {
            target.port = value.toInt();
        } else {
            if (value.contains(u';')) {
                *error = u"the database URL's option %1 contains ';'"_qs.arg(key);
                return std::nullopt;
            }
            options.append(key + u'=' + value);
        }
    }
    target.connectOptions = options.join(u';');
    if (target.name.isEmpty()) {
        *error = u"the PostgreSQL URL names no database (postgresql://USER@HOST/NAME)"_qs;
        return std::nullopt;
    }
    return target;
}

QString DatabaseTarget::describe() const
{
    if (kind == Kind::Sqlite)
        return u"sqlite:"_qs + sqlitePath;
    QString text = u"postgresql://"_qs;
    if (!user.isEmpty())
        text += user + u'@';
    if (!host.startsWith(u'/'))
        text += host;
    if (port > 0)
        text += u':' + QString::number(port);
    text += u'/' + name;
    if (host.startsWith(u'/'))
        text += u"?host="_qs + host;
    return text;
}
