/*
 * Builds one log line from key=value pairs appended in call order, and writes it at info level
 * under lcServer when the LogLine is destroyed.
 */
#include "serverlog.h"

Q_LOGGING_CATEGORY(lcServer, "zemvista.server", QtInfoMsg)

LogLine::LogLine(const char *event) : m_text(u"event="_qs + QLatin1String(event)) {}

LogLine::~LogLine()
{
    qCInfo(lcServer).noquote() << m_text;
}

LogLine &LogLine::add(const char *key, const QString &value)
{
    m_text += u' ' + QLatin1String(key) + u'=' + quoted(value);
    return *this;
}

LogLine &LogLine::add(const char *key, qint64 value)
{
    m_text += u' ' + QLatin1String(key) + u'=' + QString::number(value);
    return *this;
}

QString LogLine::quoted(const QString &value)
{
    // An empty value starts as not plain, so it is written as "" rather than as nothing.
    bool plain = !value.isEmpty();
    QString escaped;
    escaped.reserve(value.size() + 2);
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            escaped += u'\\';
            escaped += c;
            plain = false;
        } else if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029) {
            escaped += u"\\u"_qs + QString::number(u, 16).rightJustified(4, u'0');
            plain = false;
        } else {
            if (u == u' ' || u == u'=')
                plain = false;
            escaped += c;
        }
    }
    return plain ? escaped : u'"' + escaped + u'"';
}
