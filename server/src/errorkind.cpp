#include "errorkind.h"

#include <QRegularExpression>

QString ErrorKind::of(const QString &text)
{
    static const QRegularExpression address(u"\\b(https?://[^/\\s]+)\\S*"_qs);
    // The program writes a path that could not be written after " — ".
    static const QRegularExpression path(u" — (?:[A-Za-z]:\\\\|/|\\\\\\\\)\\S.*$"_qs);
    // Digits joined by the marks that hold a number or an id together: "1.234", "101/5",
    // "12345-101-5", "12 345" with a narrow space.
    static const QRegularExpression number(u"\\d+(?:[.,/:\\-\\x{202F}]\\d+)*"_qs);
    QString kind = text;
    kind.replace(address, u"\\1/…"_qs);
    kind.replace(path, u" — …"_qs);
    kind.replace(number, u"#"_qs);
    return kind;
}
