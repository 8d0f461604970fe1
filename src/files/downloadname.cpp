/*
 * Picks a download's file name from the caller, a Content-Disposition header or the address, and
 * strictly percent-decodes the last two into UTF-8.
 */
#include "downloadname.h"

#include "formatexception.h"

#include <cleanfilename.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

// The value of one hex digit, or -1 for anything else, which the caller treats as a broken escape.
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

}  // namespace

QByteArray percentDecodeUtf8(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Runs of characters without '%' are copied as UTF-8 in one piece; each '%' must be followed
    // by two hex digits, e.g. "a%20b" gives the bytes a, 0x20, b, and a trailing "%2" throws.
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
    // The decoded text is thrown away; decoding serves only to test whether the bytes are valid
    // UTF-8.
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
        // Matches filename= or filename*=, with an optional UTF-8'' prefix and quotes, and takes
        // whichever comes first in the header; the value ends at a quote or a semicolon.
        static const QRegularExpression pattern(
            QStringLiteral(R"re(filename\*?=(?:UTF-8'')?"?([^";]+)"?)re"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(*disposition);
        if (match.hasMatch())
            name = percentDecode(match.captured(1).trimmed());
    }
    if (!name || name->isEmpty()) {
        const QUrl parsed(url);
        // FullyEncoded keeps the escapes, so percentDecode decodes them exactly once; a path
        // ending in '/' gives an empty last segment and falls through to the default name.
        const QString path = parsed.isValid() ? parsed.path(QUrl::FullyEncoded) : QString();
        if (!path.isEmpty())
            name = percentDecode(QStringView(path).mid(path.lastIndexOf(u'/') + 1));
    }
    if (!name || name->isEmpty())
        return defaultFileName;
    return *name;
}
