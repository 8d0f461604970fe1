#include "fileoutput.h"

#include "filereveal.h"
#include "fileslog.h"
#include "formatexception.h"
#include "httpexception.h"
#include "savedialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const QString defaultFileName = QStringLiteral("zemvista.dxf");
const QString saveDialogTitle = QStringLiteral("DXF dosyasını kaydet");
const QByteArray userAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36";

[[noreturn]] void raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Creates or truncates path, writes the bytes and makes sure they reached the disk. The
// file is closed on failure as well; the failure is raised with the platform's text.
void writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raise(file.errorString());
    QString error;
    if (file.write(bytes) != bytes.size() || !file.flush())
        error = file.errorString();
    else if (!syncToDisk(file))
        error = qt_error_string(errno);
    file.close();
    if (error.isEmpty() && file.error() != QFileDevice::NoError)
        error = file.errorString();
    if (!error.isEmpty())
        raise(error);
}

void copyFlushed(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        raise(source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        raise(source.errorString());
    writeFlushed(to, bytes);
}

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

// Percent escapes must be two hex digits and the decoded bytes UTF-8, as a strict decoder
// of address components demands; gives the decoded bytes.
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

QString percentDecode(QStringView text)
{
    return QString::fromUtf8(percentDecodeUtf8(text));
}

// A data address as a page's file reader produces it: "data:<type>[;base64],<payload>".
QByteArray decodeDataUrl(const QString &dataUrl)
{
    const qsizetype comma = dataUrl.indexOf(u',');
    if (comma < 0)
        throw FormatException(QStringLiteral("Geçersiz blob veri URL biçimi"));
    const QStringView header = QStringView(dataUrl).left(comma);
    const QStringView payload = QStringView(dataUrl).mid(comma + 1);
    if (!header.contains(u";base64"))
        return percentDecodeUtf8(payload);
    auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatException(QStringLiteral("Geçersiz base64 verisi"));
    return std::move(*decoded);
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QNetworkRequest buildRequest(const QUrl &url, const FetchRequest &fetch, bool formBody)
{
    QNetworkRequest request(url);
    // The header set is exactly the one below: nothing from or into a cookie jar.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Referer", fetch.referer.toUtf8());
    if (fetch.cookies && !fetch.cookies->isEmpty()) {
        QStringList pairs;
        for (const auto &[name, value] : *fetch.cookies) pairs.append(name + u'=' + value);
        request.setRawHeader("Cookie", pairs.join(QStringLiteral("; ")).toUtf8());
    }
    if (formBody)
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    return request;
}

}  // namespace

FileOutput::FileOutput(SaveDialog *dialog, QNetworkAccessManager *network, QObject *parent)
    : FileOutput(dialog, network, StandardFolders::system(), parent)
{
}

FileOutput::FileOutput(SaveDialog *dialog, QNetworkAccessManager *network, StandardFolders folders,
                       QObject *parent)
    : QObject(parent), m_dialog(dialog), m_network(network), m_folders(std::move(folders))
{
}

QCoro::Task<QString> FileOutput::saveDownload(QString fileName, QByteArray bytes)
{
    const std::optional<QString> downloads = m_folders.downloads();
    const QString initialFolder = downloads.value_or(QString());
    const std::optional<QString> chosen =
        co_await m_dialog->askSavePath(saveDialogTitle, fileName, initialFolder);

    QString target;
    if (chosen && !chosen->isEmpty()) {
        target = *chosen;
    } else {
        std::optional<QString> folder = downloads;
        if (!folder)
            folder = m_folders.documents();
        if (!folder)
            raise(QStringLiteral("Belgeler klasörü bulunamadı."));
        target = uniqueFilePath(*folder, fileName);
    }
    writeViaTempFile(target, bytes);
    qCDebug(lcFiles) << "saved" << target << bytes.size() << "bytes";
    co_return target;
}

QString FileOutput::uniqueFilePath(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    const QString candidate = dir.filePath(fileName);
    if (!QFileInfo(candidate).isFile())
        return candidate;

    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? fileName.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString numbered =
            dir.filePath(base + QStringLiteral(" (") + QString::number(n) + u')' + extension);
        if (!QFileInfo(numbered).isFile())
            return numbered;
    }
}

QString FileOutput::tempFilePath(const QString &path)
{
    return path + QStringLiteral(".zemvista.tmp");
}

void FileOutput::writeViaTempFile(const QString &path, const QByteArray &bytes)
{
    const QString temp = tempFilePath(path);
    writeFlushed(temp, bytes);

    if (QFile::exists(path) && !QFile::remove(path)) {
        // Held open by another program that still lets it be written, for example.
        qCWarning(lcFiles) << "cannot delete" << path << "- writing over it directly";
        writeFlushed(path, bytes);
        QFile::remove(temp);
        return;
    }

    std::error_code error;
    std::filesystem::rename(fsPath(temp), fsPath(path), error);
    if (error) {
        qCWarning(lcFiles) << "cannot rename" << temp << "to" << path << "-"
                           << QString::fromStdString(error.message()) << "- copying instead";
        copyFlushed(temp, path);
        QFile::remove(temp);
    }
}

QCoro::Task<SavedDownload> FileOutput::fetchAndSave(FetchRequest request)
{
    QByteArray bytes;
    QString fileName;
    const QString method = request.method.toUpper();
    if (method == u"BLOB" && request.body) {
        bytes = decodeDataUrl(*request.body);
        fileName = request.fileName.value_or(defaultFileName);
    } else {
        const QUrl url(request.url);
        if (!url.isValid())
            raise(url.errorString());
        const bool post = method == u"POST";
        const QNetworkRequest networkRequest =
            buildRequest(url, request, post && request.body.has_value());
        qCDebug(lcFiles) << (post ? "POST" : "GET") << request.url;
        QNetworkReply *sent = nullptr;
        if (post && request.body)
            sent = m_network->post(networkRequest, request.body->toUtf8());
        else if (post)  // post() would add a Content-Type of its own
            sent = m_network->sendCustomRequest(networkRequest, "POST");
        else
            sent = m_network->get(networkRequest);
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sent);
        co_await reply.get();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            raise(reply->errorString());
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            throw HttpException(QStringLiteral("Sunucu hata kodu döndürdü: ") +
                                QString::number(code) + QStringLiteral(" — ") + request.url);
        }
        if (reply->error() != QNetworkReply::NoError)
            raise(reply->errorString());
        bytes = reply->readAll();
        std::optional<QString> disposition;
        if (reply->hasRawHeader("Content-Disposition"))
            disposition = QString::fromUtf8(reply->rawHeader("Content-Disposition"));
        fileName = chooseFileName(request.fileName, disposition, request.url);
    }
    fileName = bareFileName(fileName);

    std::optional<DxfRepairResult> repair;
    if (fileName.toLower().endsWith(u".dxf")) {
        // The repaired file is collected straight into the bytes to save, so the download
        // holds it once; the result's own byte copy stays empty.
        QByteArray repaired;
        repaired.reserve(bytes.size());
        repair = DxfRepairer::repair(std::string_view(bytes.constData(), bytes.size()),
                                     [&repaired](std::string_view piece) {
                                         repaired.append(piece.data(), qsizetype(piece.size()));
                                     });
        bytes = std::move(repaired);
    }

    QString savedPath = co_await saveDownload(fileName, bytes);
    co_return SavedDownload{std::move(savedPath), std::move(fileName), std::move(bytes),
                            std::move(repair)};
}

QString FileOutput::chooseFileName(std::optional<QString> explicitName,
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
        return defaultFileName;
    return *name;
}

QString FileOutput::bareFileName(const QString &fileName)
{
    const qsizetype cut = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QString bare = fileName.mid(cut + 1);
    if (bare.isEmpty() || bare == u"." || bare == u"..")
        return defaultFileName;
    return bare;
}

void FileOutput::shareFile(const QString &savedPath)
{
    revealInFileManager(savedPath, this);
}

void FileOutput::openWithSystem(const QString &savedPath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(savedPath));
}
