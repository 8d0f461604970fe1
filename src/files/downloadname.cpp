#include "downloadname.h"

#include "formatexception.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString percentDecode(QStringView text)
{
    return QString::fromUtf8(percentDecodeUtf8(text));
}

bool isTrailingJunk(QChar c)
{
    return c == u'.' || c == u' ';
}

void chopTrailingJunk(QString &name)
{
    qsizetype end = name.size();
    while (end > 0 && isTrailingJunk(name.at(end - 1))) --end;
    name.truncate(end);
}

// Device names Windows keeps for itself whatever follows the first dot: "con.dxf" opens the
// console, not a file.
bool isReservedOnWindows(const QString &name)
{
    static const QRegularExpression reserved(
        QStringLiteral(R"(^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|(COM|LPT)[0-9¹²³])$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString stem = name.left(name.indexOf(u'.'));
    while (stem.endsWith(u' ')) stem.chop(1);
    return reserved.match(stem).hasMatch();
}

// The longest start of `text` that is at most `bytes` long in UTF-8, cut between characters.
QString utf8Prefix(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                   : char32_t(text.at(i).unicode());
        const qsizetype width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + width > bytes)
            break;
        used += width;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

}  // namespace

QByteArray percentDecodeUtf8(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            const qsizetype start = i;
            while (i + 1 < text.size() && text[i + 1] != u'%') ++i;
            bytes += text.mid(start, i - start + 1).toUtf8();
            continue;
        }
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            throw FormatException(QStringLiteral("Geçersiz yüzde kodlaması: ") + text.toString());
        bytes += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    [[maybe_unused]] const QString check = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatException(QStringLiteral("Geçersiz UTF-8 verisi: ") + text.toString());
    return bytes;
}

QString DownloadName::chooseFileName(std::optional<QString> explicitName,
                                     std::optional<QString> disposition, const QString &url)
{
    std::optional<QString> name = std::move(explicitName);
    if (!name && disposition) {
        static const QRegularExpression pattern(
            QStringLiteral(R"re(filename\*?=(?:UTF-8'')?"?([^";]+)"?)re"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(*disposition);
        if (match.hasMatch())
            name = percentDecode(match.captured(1).trimmed());
    }
    if (!name || name->isEmpty()) {
        const QUrl parsed(url);
        const QString path = parsed.isValid() ? parsed.path(QUrl::FullyEncoded) : QString();
        if (!path.isEmpty())
            name = percentDecode(QStringView(path).mid(path.lastIndexOf(u'/') + 1));
    }
    if (!name || name->isEmpty())
        return defaultName;
    return *name;
}

QString DownloadName::cleanFileName(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString clean = name.mid(cut + 1);
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // A colon starts Qt's resource paths (":name" would leave the folder it is joined
        // to) and on Windows names a stream inside another file.
        if (c.category() == QChar::Other_Control || c.isSurrogate() || c == u':')
            clean[i] = u'_';
    }
    chopTrailingJunk(clean);
    if (isReservedOnWindows(clean))
        clean.prepend(u'_');
    if (clean.toUtf8().size() > maxUtf8Bytes) {
        const qsizetype dot = clean.lastIndexOf(u'.');
        const QString extension = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        QString base = utf8Prefix(clean.left(clean.size() - extension.size()),
                                  maxUtf8Bytes - extension.toUtf8().size());
        chopTrailingJunk(base);
        clean = base.isEmpty() ? QString() : base + extension;
    }
    if (clean.isEmpty())
        return defaultName;
    return clean;
}
