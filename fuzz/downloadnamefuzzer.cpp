// Holds the download name decision to what the save relies on, for any Content-Disposition
// value, address and caller's name: the name chosen is one plain file name (no folder part,
// no control character, nothing Windows keeps for devices, no trailing dot or blank, short
// enough for the temporary file's suffix and a free-name number), it stays inside the folder
// it is joined to, cleaning it again changes nothing, and the only failure is FormatException.
#include <cleanfilename.h>
#include <downloadname.h>
#include <formatexception.h>

#include <QDir>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what, const QString &name)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s [%s]\n", what, name.toUtf8().constData());
        std::abort();
    }
}

void check(const QString &name)
{
    require(!name.isEmpty(), "empty", name);
    require(!name.contains(u'/') && !name.contains(u'\\'), "folder part", name);
    require(name != u"." && name != u"..", "dot name", name);
    require(!name.endsWith(u'.') && !name.endsWith(u' '), "trailing dot or blank", name);
    require(name.toUtf8().size() <= maxFileNameUtf8Bytes, "too long", name);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        require(c.category() != QChar::Other_Control, "control character", name);
        if (c.isHighSurrogate()) {
            require(i + 1 < name.size() && name.at(i + 1).isLowSurrogate(), "lone surrogate", name);
            ++i;
        } else {
            require(!c.isLowSurrogate(), "lone surrogate", name);
        }
    }
    static const QRegularExpression reserved(
        QStringLiteral(R"(^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|(COM|LPT)[0-9¹²³]) *(\..*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    require(!reserved.match(name).hasMatch(), "reserved on Windows", name);
    const QString folder = QStringLiteral("/home/u/İndirilenler");
    require(QDir::cleanPath(QDir(folder).filePath(name)).startsWith(folder + u'/'),
            "leaves the folder", name);
    require(cleanFileName(name) == name, "not stable", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Three parts split at the first two NUL bytes: the caller's name (absent when the input
    // starts with 0x01), the Content-Disposition value and the address.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    std::optional<QString> explicitName;
    if (!parts.value(0).startsWith('\x01'))
        explicitName = QString::fromUtf8(parts.value(0));
    const std::optional<QString> disposition =
        parts.size() > 1 ? std::optional(QString::fromUtf8(parts.at(1))) : std::nullopt;
    const QString url = QString::fromUtf8(parts.value(2));

    check(cleanFileName(QString::fromUtf8(input)));
    // Names from a page can hold any UTF-16, lone surrogates too.
    check(cleanFileName(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2))));
    try {
        check(cleanFileName(DownloadName::chooseFileName(explicitName, disposition, url)));
    } catch (const FormatException &) {
    }
    return 0;
}
