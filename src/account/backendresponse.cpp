#include "backendresponse.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <optional>

namespace {

struct MediaType
{
    QByteArray type;  // lower case, without parameters
    std::optional<QByteArray> charset;
};

MediaType parseContentType(const QByteArray &header)
{
    const QByteArrayList parts = header.split(';');
    MediaType media{parts.value(0).trimmed().toLower(), std::nullopt};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        media.charset = value.toLower();
    }
    return media;
}

QString decodeLatin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

}  // namespace

QString BackendResponse::text() const
{
    const MediaType media = parseContentType(contentType);
    if (!media.charset)
        return media.type == "application/json" ? QString::fromUtf8(body) : decodeLatin1(body);
    // ASCII is a subset of Latin-1; the UTF forms are what Qt decodes by name.
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForName(media.charset->constData());
    if (!encoding || *encoding == QStringConverter::System)
        return decodeLatin1(body);
    QStringDecoder decoder(*encoding);
    return decoder.decode(body);
}
