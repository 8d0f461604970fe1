// Builds DXF text for tests from one pair per line, written "code|value"; a line without a
// bar stands for one line on its own. Lines end in CR LF, as the repair writes them.
#pragma once

#include <QByteArray>
#include <QList>

#include <string_view>

inline QByteArray dxfText(const char *pairs)
{
    QByteArray text;
    for (const QByteArray &row : QByteArray(pairs).split('\n')) {
        if (row.isEmpty())
            continue;
        const qsizetype bar = row.indexOf('|');
        if (bar < 0) {
            text += row + "\r\n";
        } else {
            text += row.left(bar) + "\r\n" + row.mid(bar + 1) + "\r\n";
        }
    }
    return text;
}

inline std::string_view viewOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}
