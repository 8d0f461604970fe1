#include "html.h"

QString Html::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += u"&amp;"_qs;
                break;
            case u'<':
                out += u"&lt;"_qs;
                break;
            case u'>':
                out += u"&gt;"_qs;
                break;
            case u'"':
                out += u"&quot;"_qs;
                break;
            case u'\'':
                out += u"&#39;"_qs;
                break;
            // Keeps text that passes through QString::arg() from being read as a placeholder.
            case u'%':
                out += u"&#37;"_qs;
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString Html::number(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    // Thousands are set apart by a narrow space, which neither decimal mark can be taken for.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QChar(0x202F));
    return value < 0 ? u'-' + digits : digits;
}

QString Html::percent(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return u"–"_qs;
    const qint64 tenths = (part * 1000 + whole / 2) / whole;
    return u"%%1,%2"_qs.arg(tenths / 10).arg(tenths % 10);
}
