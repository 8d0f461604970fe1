// Saving: free names, the temporary file and its fallbacks, and what the save dialog is
// asked and what its answers lead to.
#include "folderlock.h"
#include "scriptedsavedialog.h"

#include <awaittask.h>
#include <fileoutput.h>
#include <filesystemexception.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

// Returns the marker "<missing>" instead of an empty array when the file cannot be opened, so a
// missing file never compares equal to an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY here returns from this helper only; the failure is still recorded for the running test.
// The result of write() is not checked.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed too, so a leftover temporary file or dot file shows up;
    // sorting by name keeps comparisons with list literals independent of directory order.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifdef Q_OS_LINUX
// Puts a file over path in a mount namespace of this process's own, so that path cannot be
// renamed or deleted (it is busy) while it can still be opened, read and written.
bool bindMountOver(const QString &path, const QString &source)
{
    // Needs an effective user id of 0. unshare() moves only this process into a new mount
    // namespace, so the mount below is not seen outside it.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    // Making the whole tree private, recursively, keeps the bind mount from propagating back to
    // the parent namespace through shared mount points.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // After this, opening path reaches the inode of source, so anything written through path can
    // be read back from source.
    return ::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(),
                   nullptr, MS_BIND, nullptr) == 0;
}

// A small file system over `folder`, in a mount namespace of this process's own, filled until
// no byte is left.
bool mountFullFileSystem(const QString &folder)
{
    // Same preconditions as bindMountOver: root, then a private mount namespace of this process.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // The 64 KiB size keeps the fill loop short; a false return makes the caller fall back to
    // FileSizeLimit.
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
}

// Fills the file system, then gives `room` bytes back.
void fill(const QString &folder, qint64 room)
{
    QFile filler(folder + QStringLiteral("/filler"));
    // Unbuffered, so each write reaches the file system at once and the first failing write ends
    // the loop instead of failing later at a flush.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    // Stops at the first short or failed write, which is when the file system has no block left; a
    // 64 KiB tmpfs allows at most 16 blocks of 4096 bytes.
    while (filler.write(block) == block.size()) {
    }
    // Truncating gives the last `room` bytes back: room 8192 frees two blocks, room 0 leaves it
    // full. qMax keeps the size from going below zero.
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
}

// Where no tmpfs can be mounted: writes that would make a file larger than `bytes` fail
// with EFBIG, as a full disk fails them with ENOSPC.
class FileSizeLimit
{
public:
    // Saves the old limits first. The default action of SIGXFSZ ends the process, so it is
    // ignored, and a write past the limit then fails with EFBIG.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard limit keeps its old value so the destructor can
        // raise the soft limit back without privilege.
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the signal action, so no write can pass the low limit while
    // SIGXFSZ has its default action again.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Not copyable: each copy would restore the limits and handler again on destruction.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // Both limits as they were before construction, restored by the destructor.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
#endif

}  // namespace

class TestFileOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uniqueFilePath_data();
    void uniqueFilePath();
    void tempFilePathIsSibling();
    void writeCreatesFileAndLeavesNoTemporary();
    void overwriteReplacesThroughTemporaryFile();
    void leftoverTemporaryFileIsReplaced();
    void temporaryFileFailureLeavesTargetAlone();
    void undeletableTargetIsWrittenDirectly();
    void failedRenameBecomesCopy();
    void fullDiskLeavesTargetAlone_data();
    void fullDiskLeavesTargetAlone();
    void nonRegularTargetIsRefused_data();
    void nonRegularTargetIsRefused();
    void linkUnderTheTemporaryNameLeadsNowhere();
    void saveDownload_data();
    void saveDownload();
};

void TestFileOutput::uniqueFilePath_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::addRow("free") << QStringList{} << QStringList{} << "parsel.dxf"
                          << "parsel.dxf";
    QTest::addRow("taken") << QStringList{"parsel.dxf"} << QStringList{} << "parsel.dxf"
                           << "parsel (1).dxf";
    QTest::addRow("first two taken")
        << QStringList{"parsel.dxf", "parsel (1).dxf"} << QStringList{} << "parsel.dxf"
        << "parsel (2).dxf";
    // A number freed in the middle is taken: the search goes upward from 1 and stops at the first
    // free name, not one past the highest.
    QTest::addRow("gap is used") << QStringList{"parsel.dxf", "parsel (2).dxf"} << QStringList{}
                                 << "parsel.dxf"
                                 << "parsel (1).dxf";
    // Only the last dot separates the extension, so the number goes before ".dxf", not after "my".
    QTest::addRow("last dot splits")
        << QStringList{"my.parcel.dxf"} << QStringList{} << "my.parcel.dxf"
        << "my.parcel (1).dxf";
    QTest::addRow("no extension") << QStringList{"README"} << QStringList{} << "README"
                                  << "README (1)";
    // A name whose only dot is its first character is treated as having no extension, so the
    // number goes at the end.
    QTest::addRow("leading dot only") << QStringList{".hidden"} << QStringList{} << ".hidden"
                                      << ".hidden (1)";
    QTest::addRow("folder does not count")
        << QStringList{} << QStringList{"parsel.dxf"} << "parsel.dxf"
        << "parsel.dxf";
    // A folder holding a numbered name is passed over as if free, so "parsel (1).dxf" is still
    // returned.
    QTest::addRow("numbered folder does not count")
        << QStringList{"parsel.dxf"} << QStringList{"parsel (1).dxf"} << "parsel.dxf"
        << "parsel (1).dxf";
}

void TestFileOutput::uniqueFilePath()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const QString &file : files) writeFile(dir.filePath(file), "x");
    for (const QString &folder : folders) QVERIFY(QDir(dir.path()).mkdir(folder));

    // The result is the full path in the given folder, not just the file name.
    QCOMPARE(FileOutput::uniqueFilePath(dir.path(), fileName), dir.filePath(expected));
}

void TestFileOutput::tempFilePathIsSibling()
{
    // The temporary file sits beside the target in the same folder, its name being the target's
    // name plus a fixed suffix.
    QCOMPARE(FileOutput::tempFilePath(QStringLiteral("/home/u/Downloads/parsel.dxf")),
             QStringLiteral("/home/u/Downloads/parsel.dxf.zemvista.tmp"));
}

void TestFileOutput::writeCreatesFileAndLeavesNoTemporary()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    // The CRLF line ends must come back byte for byte, so nothing translates line ends on the way.
    FileOutput::writeViaTempFile(target, "0\r\nEOF\r\n");
    QCOMPARE(readFile(target), QByteArray("0\r\nEOF\r\n"));
    // Only the target is left, so no temporary file stays behind after a successful write.
    QCOMPARE(entries(dir.path()), QStringList{"parsel.dxf"});
}

void TestFileOutput::overwriteReplacesThroughTemporaryFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs hard links");
#else
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    const QString witness = dir.filePath(QStringLiteral("witness"));
    // The old contents are longer than the new, so an in-place write that did not truncate would
    // also show.
    writeFile(target, "old contents, longer than the new ones");
    // A hard link gives the target's inode a second name. It keeps the old bytes only if the
    // target is replaced by a new inode rather than rewritten.
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(witness).constData()) ==
            0);

    FileOutput::writeViaTempFile(target, "new");

    QCOMPARE(readFile(target), QByteArray("new"));
    // Written in place, the old file would have changed as well.
    QCOMPARE(readFile(witness), QByteArray("old contents, longer than the new ones"));
    QCOMPARE(entries(dir.path()), (QStringList{"parsel.dxf", "witness"}));
#endif
}

void TestFileOutput::leftoverTemporaryFileIsReplaced()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    // Longer than "new", so reusing it without truncating would leave its tail after "new" in the
    // target.
    writeFile(FileOutput::tempFilePath(target), "a longer leftover of a failed save");

    FileOutput::writeViaTempFile(target, "new");

    QCOMPARE(readFile(target), QByteArray("new"));
    QCOMPARE(entries(dir.path()), QStringList{"parsel.dxf"});
}

void TestFileOutput::temporaryFileFailureLeavesTargetAlone()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    writeFile(target, "old");
    FolderLock lock(dir.path());
    // When the lock cannot be taken the test is skipped, not failed.
    if (!lock.isLocked())
        QSKIP("this file system cannot lock a folder");

    // The write must throw, and neither the target nor the folder listing may change, so no
    // temporary file may remain.
    QVERIFY_THROWS_EXCEPTION(FileSystemException, FileOutput::writeViaTempFile(target, "new"));
    QCOMPARE(readFile(target), QByteArray("old"));
    QCOMPARE(entries(dir.path()), QStringList{"parsel.dxf"});
}

void TestFileOutput::undeletableTargetIsWrittenDirectly()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    const QString temp = FileOutput::tempFilePath(target);
    writeFile(target, "old contents");
    // Left over from an earlier failed save, so it can be written in the locked folder.
    writeFile(temp, "leftover");
    FolderLock lock(dir.path());
    if (!lock.isLocked())
        QSKIP("this file system cannot lock a folder");

    // With the leftover temporary file writable, the save still succeeds and the target gets the
    // new bytes even though the folder is locked.
    FileOutput::writeViaTempFile(target, "new");

    QCOMPARE(readFile(target), QByteArray("new"));
    // Its removal fails in the locked folder as well, which is ignored.
    QCOMPARE(readFile(temp), QByteArray("new"));
}

void TestFileOutput::failedRenameBecomesCopy()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a Linux mount namespace");
#else
    QTemporaryDir dir;
    // A second folder keeps the mount source out of dir, so it cannot be taken for the target or
    // the temporary file.
    QTemporaryDir elsewhere;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    const QString temp = FileOutput::tempFilePath(target);
    const QString source = elsewhere.filePath(QStringLiteral("mounted"));
    // The temporary name must exist as a file to serve as a mount point.
    writeFile(temp, "");
    writeFile(source, "");
    if (!bindMountOver(temp, source))
        QSKIP("cannot mount here (needs root and a private mount namespace)");
    // Declared after both folders, so it runs before their destructors and the mount point is gone
    // before they are removed.
    auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(temp).constData()); });

    // The temporary name is a mount point, so renaming it over the target fails. The target must
    // still hold the new bytes, and the source shows they were first written through the mount.
    FileOutput::writeViaTempFile(target, "new");

    QCOMPARE(readFile(target), QByteArray("new"));
    QCOMPARE(readFile(source), QByteArray("new"));
#endif
}

void TestFileOutput::fullDiskLeavesTargetAlone_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qint64>("room");
    QTest::addRow("small file, no room left") << qsizetype(100) << qint64(0);
    // Part of it is written before the disk is full: a short write, then the failure.
    QTest::addRow("large file, some room left") << qsizetype(2 << 20) << qint64(8192);
}

void TestFileOutput::fullDiskLeavesTargetAlone()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a Linux mount namespace or file size limit");
#else
    QFETCH(qsizetype, size);
    QFETCH(qint64, room);
    QTemporaryDir dir;
    // False when not root or when the mount fails; the test then uses a file size limit instead.
    const bool fullDisk = mountFullFileSystem(dir.path());
    auto unmount = qScopeGuard([&] {
        if (fullDisk)
            ::umount(QFile::encodeName(dir.path()).constData());
    });
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    // Written before the disk is filled, so the earlier file already exists and must survive the
    // failed save.
    writeFile(target, "the user's earlier file");
    std::optional<FileSizeLimit> limit;
    if (fullDisk)
        fill(dir.path(), room);
    else
        limit.emplace(64 + room);
    // Taken after filling, so the filler is part of the expected listing.
    const QStringList before = entries(dir.path());

    QString error;
    try {
        FileOutput::writeViaTempFile(target, QByteArray(size, 'x'));
    } catch (const FileSystemException &e) {
        error = e.message();
    }
    // Puts back the old limit and SIGXFSZ action before the checks below.
    limit.reset();

    const QString reason =
        fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    // The message is a fixed prefix, then the system text for ENOSPC or EFBIG, then the target
    // path in native separators.
    QCOMPARE(error, QStringLiteral("Dosya kaydedilemedi: ") + reason + QStringLiteral(" — ") +
                        QDir::toNativeSeparators(target));
    QCOMPARE(readFile(target), QByteArray("the user's earlier file"));
    // An unchanged listing shows that the temporary file was removed after the failure.
    QCOMPARE(entries(dir.path()), before);
#endif
}

void TestFileOutput::nonRegularTargetIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("FIFO") << "fifo";
    QTest::addRow("folder") << "folder";
    QTest::addRow("socket") << "socket";
    QTest::addRow("character device") << "device";
}

void TestFileOutput::nonRegularTargetIsRefused()
{
#ifndef Q_OS_LINUX
    QSKIP("makes Unix nodes");
#else
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    const QByteArray path = QFile::encodeName(target);
    int socket = -1;
    // Closes the socket on every way out, including a QCOMPARE failure or QSKIP.
    auto closeSocket = qScopeGuard([&] {
        if (socket >= 0)
            ::close(socket);
    });
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("parsel.dxf")));
    } else if (kind == u"socket") {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // qstrncpy cuts the path to fit sun_path and always ends it with a null byte.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        QSKIP("making a device node needs root");
    }
    struct stat before
    {
    };
    // lstat examines the node itself, not anything it might lead to.
    QCOMPARE(::lstat(path.constData(), &before), 0);

    QString error;
    try {
        FileOutput::writeViaTempFile(target, "new");
    } catch (const FileSystemException &e) {
        error = e.message();
    }

    // The refusal message carries its own reason text instead of a system error text.
    QCOMPARE(error, QStringLiteral("Dosya kaydedilemedi: hedef normal bir dosya değil — ") +
                        QDir::toNativeSeparators(target));
    struct stat after
    {
    };
    QCOMPARE(::lstat(path.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    // Same mode and inode: the node was neither replaced nor turned into another kind of file.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(entries(dir.path()), QStringList{"parsel.dxf"});
#endif
}

void TestFileOutput::linkUnderTheTemporaryNameLeadsNowhere()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    const QString elsewhere = dir.filePath(QStringLiteral("precious"));
    writeFile(elsewhere, "precious");
    // A symbolic link sits under the temporary name, leading to another file in the same folder.
    QVERIFY(QFile::link(elsewhere, FileOutput::tempFilePath(target)));

    FileOutput::writeViaTempFile(target, "new");

    QCOMPARE(readFile(target), QByteArray("new"));
    QCOMPARE(readFile(elsewhere), QByteArray("precious"));
    // The link is gone from the listing and the file it led to is unchanged, so the temporary file
    // was written as a file of its own rather than through the link.
    QCOMPARE(entries(dir.path()), (QStringList{"parsel.dxf", "precious"}));
}

void TestFileOutput::saveDownload_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("downloadsAvailable");
    QTest::addColumn<bool>("documentsAvailable");
    QTest::addColumn<QStringList>("existing");  // "<folder>/<name>", folder downloads|documents
    QTest::addColumn<QString>("answer");        // "<folder>/<name>", empty for a cancel
    QTest::addColumn<QString>("expected");      // "<folder>/<name>", or the error text
    QTest::addColumn<QString>("expectedInitialFolder");

    QTest::addRow("chosen path") << "parsel.dxf" << true << true << QStringList{}
                                 << "documents/other.dxf"
                                 << "documents/other.dxf"
                                 << "downloads";
    QTest::addRow("chosen existing file is replaced")
        << "parsel.dxf" << true << true << QStringList{"documents/other.dxf"}
        << "documents/other.dxf"
        << "documents/other.dxf"
        << "downloads";
    QTest::addRow("cancel saves to downloads")
        << "parsel.pdf" << true << true << QStringList{} << ""
        << "downloads/parsel.pdf"
        << "downloads";
    QTest::addRow("cancel takes a free name")
        << "parsel.dxf" << true << true << QStringList{"downloads/parsel.dxf"} << ""
        << "downloads/parsel (1).dxf"
        << "downloads";
    // Without a downloads folder the dialog gets no initial folder, and a cancel saves to
    // documents under the next free name.
    QTest::addRow("cancel without downloads saves to documents")
        << "parsel.dxf" << false << true << QStringList{"documents/parsel.dxf"} << ""
        << "documents/parsel (1).dxf"
        << "";
    QTest::addRow("no folder at all") << "parsel.dxf" << false << false << QStringList{} << ""
                                      << "Belgeler klasörü bulunamadı."
                                      << "";
    // The answer lies in a folder that does not exist; "error" accepts any non-empty error text.
    QTest::addRow("chosen folder missing")
        << "parsel.dxf" << true << true << QStringList{} << "documents/gone/parsel.dxf"
        << "error"
        << "downloads";
}

void TestFileOutput::saveDownload()
{
    QFETCH(QString, fileName);
    QFETCH(bool, downloadsAvailable);
    QFETCH(bool, documentsAvailable);
    QFETCH(QStringList, existing);
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QFETCH(QString, expectedInitialFolder);

    QTemporaryDir root;
    // Both folders are always made; only the lambdas below decide whether the code under test is
    // told about them.
    QDir(root.path()).mkdir(QStringLiteral("downloads"));
    QDir(root.path()).mkdir(QStringLiteral("documents"));
    for (const QString &file : existing) writeFile(root.filePath(file), "existing");
    // Listed before the save so that failed saves can be shown to leave both folders as they were.
    const QStringList before =
        entries(root.filePath("downloads")) + entries(root.filePath("documents"));

    ScriptedSaveDialog dialog;
    // Rows with an empty answer leave dialog.answer unset, which the column comment calls a
    // cancel.
    if (!answer.isEmpty())
        dialog.answer = root.filePath(answer);
    // The first callable gives the downloads folder and the second the documents folder;
    // std::nullopt stands for a folder that is not available.
    StandardFolders folders{
        [&]() -> std::optional<QString> {
            return downloadsAvailable ? std::optional(root.filePath("downloads")) : std::nullopt;
        },
        [&]() -> std::optional<QString> {
            return documentsAvailable ? std::optional(root.filePath("documents")) : std::nullopt;
        }};
    FileOutput output(&dialog, folders);

    const TaskOutcome<QString> outcome = awaitTask(output.saveDownload(fileName, "bytes"));

    // The dialog is asked exactly once per save, whether the user cancels or picks a path.
    QCOMPARE(dialog.calls.size(), 1);
    QCOMPARE(dialog.calls[0].title, QStringLiteral("DXF dosyasını kaydet"));
    QCOMPARE(dialog.calls[0].suggestedName, fileName);
    QCOMPARE(dialog.calls[0].initialFolder,
             expectedInitialFolder.isEmpty() ? QString() : root.filePath(expectedInitialFolder));
    // An expected value containing a slash marks a row that should succeed with that path.
    if (expected.contains(u'/')) {
        QCOMPARE(outcome.error, QString());
        QCOMPARE(*outcome.value, root.filePath(expected));
        QCOMPARE(readFile(*outcome.value), QByteArray("bytes"));
        // No temporary file is left beside the saved file.
        QVERIFY(!QFile::exists(FileOutput::tempFilePath(*outcome.value)));
    } else {
        QVERIFY(!outcome.value);
        if (expected != u"error")
            QCOMPARE(outcome.error, expected);
        QVERIFY(!outcome.error.isEmpty());
        // After any failure both folders list the same entries as before the save.
        QCOMPARE(entries(root.filePath("downloads")) + entries(root.filePath("documents")), before);
    }
}

QTEST_GUILESS_MAIN(TestFileOutput)
#include "tst_fileoutput.moc"
