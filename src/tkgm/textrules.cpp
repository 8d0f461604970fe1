#include "textrules.h"

#include "unititem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrl>
#include <QVariant>

#include <algorithm>

QString simpleLowerCase(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const char32_t lowered = QChar::toLower(QChar::surrogateToUcs4(c, text.at(i + 1)));
            result.append(QChar::fromUcs4(lowered));
            ++i;
        } else if (c.unicode() == 0x0130) {
            // The simple mapping of İ is i; Qt only knows its full (two-character) mapping.
            result.append(QLatin1Char('i'));
        } else {
            result.append(c.toLower());
        }
    }
    return result;
}

QString searchFold(const QString &text)
{
    const QString lowered = simpleLowerCase(text);
    QString folded;
    folded.reserve(lowered.size());
    for (const QChar c : lowered) {
        switch (c.unicode()) {
            case 0x00E7:
                folded.append(u'c');
                break;  // ç
            case 0x011F:
                folded.append(u'g');
                break;    // ğ
            case 0x0131:  // ı
            case 0x00EE:
                folded.append(u'i');
                break;  // î
            case 0x00F6:
                folded.append(u'o');
                break;  // ö
            case 0x015F:
                folded.append(u's');
                break;    // ş
            case 0x00FC:  // ü
            case 0x00FB:
                folded.append(u'u');
                break;  // û
            case 0x00E2:
                folded.append(u'a');
                break;  // â
            // Combining circumflex, breve, dot above, diaeresis and cedilla: the marks of
            // the letters above when they arrive decomposed (İ lower-cased in full is i + dot).
            case 0x0302:
            case 0x0306:
            case 0x0307:
            case 0x0308:
            case 0x0327:
                break;
            default:
                folded.append(c);
        }
    }
    return folded;
}

namespace {

bool codeUnitsLess(const QString &left, const QString &right)
{
    return std::lexicographical_compare(left.utf16(), left.utf16() + left.size(), right.utf16(),
                                        right.utf16() + right.size());
}

}  // namespace

bool nameLessThan(const QString &left, const QString &right)
{
    return codeUnitsLess(simpleLowerCase(left), simpleLowerCase(right));
}

void sortUnitItemsByName(QList<UnitItem> &items)
{
    QList<std::pair<QString, UnitItem>> keyed;
    keyed.reserve(items.size());
    for (UnitItem &item : items) keyed.append({simpleLowerCase(item.name), std::move(item)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return codeUnitsLess(a.first, b.first); });
    items.clear();
    for (auto &entry : keyed) items.append(std::move(entry.second));
}

std::optional<QString> jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return std::nullopt;
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            // Integers that the parser kept exact must not go through a double.
            const QVariant variant = value.toVariant();
            if (variant.typeId() == QMetaType::LongLong)
                return QString::number(variant.toLongLong());
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

std::optional<QJsonValue> parseJsonText(const QString &text)
{
    // QJsonDocument only takes an object or an array at the top level; wrapping the text in
    // one array lets bare strings, numbers and literals through. More than one value inside
    // the wrapper means the text was not one JSON value.
    QByteArray wrapped;
    const QByteArray utf8 = text.toUtf8();
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[').append(utf8).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

QString percentEncodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}
