/*
 * Fetches a download over HTTP or from a data address, names it, checks and repairs DXF files, and
 * saves the result. fetchAndSave runs fetchFile and then repairAndSave, while saveReceived enters
 * repairAndSave with bytes already in hand. repairAndSave asks saveDownload for a path, which
 * falls back to a numbered free name in the downloads or documents folder, and writes through
 * TempFileWriter. The result carries the saved path and name, the chosen name, the bytes as saved,
 * the repair outcome, and any cookies the server set together with the address they belong to.
 */
#include "fileoutput.h"

#include "downloadname.h"
#include "filereveal.h"
#include "fileslog.h"
#include "formatexception.h"
#include "httpexception.h"
#include "savedialog.h"
#include "tempfilewriter.h"

#include <cleanfilename.h>
#include <dxfkind.h>
#include <httptransfer.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace {

const QString saveDialogTitle = QStringLiteral("DXF dosyasını kaydet");
const QByteArray userAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36";
const QString binaryDxfNote = QStringLiteral(
    "Bu dosya ikili (binary) DXF biçiminde; düzeltme uygulanmadı, dosya indirildiği gibi "
    "kaydedildi.");

// Turns a message into a std::runtime_error, for failures that have no more specific exception
// type.
[[noreturn]] void raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A data address as a page's file reader produces it: "data:<type>[;base64],<payload>".
QByteArray decodeDataUrl(const QString &dataUrl)
{
    // Splits at the first comma; without ";base64" the payload is strictly percent-decoded, e.g.
    // "data:text/plain,a%20b" gives "a b", and with it any invalid base64 throws instead of being
    // skipped.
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

HttpHeaderList requestHeaders(const FetchRequest &fetch, bool formBody)
{
    HttpHeaderList headers{
        {"User-Agent", userAgent}, {"Accept", "*/*"}, {"Referer", fetch.referer.toUtf8()}};
    if (fetch.cookies && !fetch.cookies->isEmpty()) {
        QStringList pairs;
        // Cookies are joined as name=value pairs in the given order, e.g. "a=1; b=2"; an absent or
        // empty list sends no Cookie header.
        for (const auto &[name, value] : *fetch.cookies) pairs.append(name + u'=' + value);
        headers.append({QByteArrayLiteral("Cookie"), pairs.join(QStringLiteral("; ")).toUtf8()});
    }
    // Content-Type is set only when a body is sent, which fetchFile allows only for POST.
    if (formBody)
        headers.append({QByteArrayLiteral("Content-Type"),
                        QByteArrayLiteral("application/x-www-form-urlencoded")});
    return headers;
}

// A body that is to be saved as DXF but is not one: an empty answer, an error page.
[[noreturn]] void refuseAsDxf(const QByteArray &bytes, DxfKind kind)
{
    // Called for every kind other than Text and Binary, and always throws: Empty has its own
    // message, and a body that starts with '<' after trimming whitespace is reported as a web
    // page.
    if (kind == DxfKind::Empty)
        throw FormatException(QStringLiteral("İndirilen dosya boş; kaydedilmedi."));
    if (bytes.trimmed().startsWith('<'))
        throw FormatException(
            QStringLiteral("İndirilen dosya DXF değil, bir web sayfası; kaydedilmedi."));
    throw FormatException(QStringLiteral("İndirilen dosya DXF değil; kaydedilmedi."));
}

}  // namespace

// Without arguments the system's standard folders and the file transfer limits are used.
FileOutput::FileOutput(SaveDialog *dialog) : FileOutput(dialog, StandardFolders::system()) {}

FileOutput::FileOutput(SaveDialog *dialog, StandardFolders folders)
    : FileOutput(dialog, std::move(folders), TransferLimits::forFiles())
{
}

FileOutput::FileOutput(SaveDialog *dialog, StandardFolders folders, TransferLimits limits)
    : m_dialog(dialog), m_folders(std::move(folders)), m_limits(limits)
{
}

QCoro::Task<QString> FileOutput::saveDownload(QString fileName, QByteArray bytes)
{
    // The downloads folder serves both as the dialog's starting folder and as the first fallback.
    const std::optional<QString> downloads = m_folders.downloads();
    const QString initialFolder = downloads.value_or(QString());
    const std::optional<QString> chosen =
        co_await m_dialog->askSavePath(saveDialogTitle, fileName, initialFolder);

    QString target;
    // A cancelled or empty answer still saves: to downloads, else documents, else an error is
    // raised, under a free numbered name.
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
    // Only existing regular files count as taken; with "plan.dxf" present, "plan (1).dxf" is
    // tried, then "plan (2).dxf" and so on, with no upper bound.
    if (!QFileInfo(candidate).isFile())
        return candidate;

    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at position 0 does not start an extension, so ".dxf" is tried as ".dxf (1)"; a name
    // without a dot gets the number at its end.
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
    return TempFileWriter::tempPathFor(path);
}

void FileOutput::writeViaTempFile(const QString &path, const QByteArray &bytes)
{
    TempFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

QCoro::Task<SavedDownload> FileOutput::fetchAndSave(FetchRequest request)
{
    FetchedFile file = co_await fetchFile(std::move(request));
    co_return co_await repairAndSave(std::move(file));
}

QCoro::Task<FetchedFile> FileOutput::fetchFile(FetchRequest request)
{
    QByteArray bytes;
    QString fileName;
    QList<QNetworkCookie> cookies;
    QUrl cookieOrigin;
    const QString method = request.method.toUpper();
    // The method is compared upper-cased, so "blob" and "post" count too; a data address keeps the
    // caller's name or the default, is not percent-decoded for naming and brings no cookies.
    if (method == u"BLOB" && request.body) {
        bytes = decodeDataUrl(*request.body);
        fileName = request.fileName.value_or(defaultFileName);
    } else {
        const QUrl url(request.url);
        if (!url.isValid())
            raise(url.errorString());
        HttpRequest http;
        http.url = url;
        if (method == u"POST") {
            http.method = QByteArrayLiteral("POST");
            if (request.body)
                http.body = request.body->toUtf8();
        }
        http.headers = requestHeaders(request, http.body.has_value());
        qCDebug(lcFiles) << http.method << request.url;
        const HttpResponse response = co_await sendHttp(std::move(http), m_limits);
        // Any status outside 200 to 299 throws HttpException, which carries the code and the
        // response body.
        if (response.statusCode < 200 || response.statusCode > 299) {
            throw HttpException(QStringLiteral("Sunucu hata kodu döndürdü: ") +
                                    QString::number(response.statusCode) + QStringLiteral(" — ") +
                                    request.url,
                                response.statusCode, response.body);
        }
        bytes = response.body;
        std::optional<QString> disposition;
        if (const auto header = response.header("Content-Disposition"))
            disposition = QString::fromUtf8(*header);
        fileName = DownloadName::chooseFileName(request.fileName, disposition, request.url);
        // Cookies are tied to the response's URL when that is valid, else to the requested one.
        cookieOrigin = response.url.isValid() ? response.url : url;
        for (const auto &[name, value] : response.headers) {
            // Set-Cookie is matched in any letter case, and one header may yield several cookies.
            if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                cookies.append(QNetworkCookie::parseCookies(value));
        }
    }
    // Both paths clean the name here, so the DXF check and the save dialog see the same name.
    co_return FetchedFile{cleanFileName(fileName), std::move(bytes), std::move(cookies),
                          std::move(cookieOrigin)};
}

QCoro::Task<SavedDownload> FileOutput::saveReceived(QString fileName, QByteArray bytes)
{
    // Named before it is awaited: GCC 12 destroys some temporaries of a co_await expression
    // twice (docs/architecture.md).
    FetchedFile file{cleanFileName(fileName), std::move(bytes), {}, {}};
    co_return co_await repairAndSave(std::move(file));
}

QCoro::Task<SavedDownload> FileOutput::repairAndSave(FetchedFile file)
{
    QString fileName = std::move(file.fileName);
    QByteArray bytes = std::move(file.bytes);
    std::optional<DxfRepairResult> repair;
    QString notRepaired;
    // Only names ending in .dxf, in any letter case, are inspected; other files are saved exactly
    // as received.
    if (fileName.toLower().endsWith(u".dxf")) {
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        const DxfKind kind = dxfKindOf(view);
        if (kind == DxfKind::Binary) {
            // Its numbers are bytes, not lines: the text repair would break every one of them.
            qCDebug(lcFiles) << fileName << "is a binary DXF file, saved as it came";
            notRepaired = binaryDxfNote;
        } else if (kind != DxfKind::Text) {
            // refuseAsDxf throws, so nothing is saved.
            refuseAsDxf(bytes, kind);
        } else {
            // The repaired file is collected straight into the bytes to save, so the download
            // holds it once; the result's own byte copy stays empty.
            QByteArray repaired;
            repaired.reserve(bytes.size());
            repair = DxfRepairer::repair(view, [&repaired](std::string_view piece) {
                repaired.append(piece.data(), qsizetype(piece.size()));
            });
            bytes = std::move(repaired);
        }
    }

    QString savedPath = co_await saveDownload(fileName, bytes);
    // Taken from the path actually written, which differs from fileName when the user renamed the
    // file or a number was added.
    QString savedName = QFileInfo(savedPath).fileName();
    co_return SavedDownload{std::move(savedPath),    std::move(savedName),
                            std::move(fileName),     std::move(bytes),
                            std::move(repair),       std::move(notRepaired),
                            std::move(file.cookies), std::move(file.cookieOrigin)};
}

void FileOutput::shareFile(const QString &savedPath)
{
    revealInFileManager(savedPath, this);
}

void FileOutput::openWithSystem(const QString &savedPath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(savedPath));
}
