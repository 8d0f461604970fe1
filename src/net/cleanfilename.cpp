#include "cleanfilename.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>

namespace {

// Made "_" in either part. A colon starts Qt's resource paths (":name" would leave the folder
// it is joined to) and on Windows names a stream inside another file.
bool refusedEverywhere(QChar c)
{
    return c.category() == QChar::Other_Control || c == u':';
}

// The two parts differ beyond that, and each keeps its own rule: parcel names already on
// users' disks, and the batch journals that list them, must go on matching what is built now.
QString cleanPiece(const QString &piece)
{
    QString clean = piece;
    for (QChar &c : clean) {
        if (refusedEverywhere(c) || QStringView(u"/\\*?\"<>|").contains(c))
            c = u'_';
    }
    return clean;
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

QString cleanWhole(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString clean = name.mid(cut + 1);
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (refusedEverywhere(c) || c.isSurrogate())
            clean[i] = u'_';
    }
    chopTrailingJunk(clean);
    if (isReservedOnWindows(clean))
        clean.prepend(u'_');
    if (clean.toUtf8().size() > maxFileNameUtf8Bytes) {
        const qsizetype dot = clean.lastIndexOf(u'.');
        const QString extension = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        QString base = utf8Prefix(clean.left(clean.size() - extension.size()),
                                  maxFileNameUtf8Bytes - extension.toUtf8().size());
        chopTrailingJunk(base);
        clean = base.isEmpty() ? QString() : base + extension;
    }
    if (clean.isEmpty())
        return defaultFileName;
    return clean;
}

}  // namespace

QString cleanFileName(const QString &name, FileNamePart part)
{
    return part == FileNamePart::Piece ? cleanPiece(name) : cleanWhole(name);
}
