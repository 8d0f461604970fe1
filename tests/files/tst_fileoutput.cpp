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
#include <unistd.h>
#endif

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

#ifdef Q_OS_LINUX
// Puts a file over path in a mount namespace of this process's own, so that path cannot be
// renamed or deleted (it is busy) while it can still be opened, read and written.
bool bindMountOver(const QString &path, const QString &source)
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(),
                   nullptr, MS_BIND, nullptr) == 0;
}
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
    QTest::addRow("gap is used") << QStringList{"parsel.dxf", "parsel (2).dxf"} << QStringList{}
                                 << "parsel.dxf"
                                 << "parsel (1).dxf";
    QTest::addRow("last dot splits")
        << QStringList{"my.parcel.dxf"} << QStringList{} << "my.parcel.dxf"
        << "my.parcel (1).dxf";
    QTest::addRow("no extension") << QStringList{"README"} << QStringList{} << "README"
                                  << "README (1)";
    QTest::addRow("leading dot only") << QStringList{".hidden"} << QStringList{} << ".hidden"
                                      << ".hidden (1)";
    QTest::addRow("folder does not count")
        << QStringList{} << QStringList{"parsel.dxf"} << "parsel.dxf"
        << "parsel.dxf";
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

    QCOMPARE(FileOutput::uniqueFilePath(dir.path(), fileName), dir.filePath(expected));
}

void TestFileOutput::tempFilePathIsSibling()
{
    QCOMPARE(FileOutput::tempFilePath(QStringLiteral("/home/u/Downloads/parsel.dxf")),
             QStringLiteral("/home/u/Downloads/parsel.dxf.zemvista.tmp"));
}

void TestFileOutput::writeCreatesFileAndLeavesNoTemporary()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    FileOutput::writeViaTempFile(target, "0\r\nEOF\r\n");
    QCOMPARE(readFile(target), QByteArray("0\r\nEOF\r\n"));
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
    writeFile(target, "old contents, longer than the new ones");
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
    if (!lock.isLocked())
        QSKIP("this file system cannot lock a folder");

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
    QTemporaryDir elsewhere;
    const QString target = dir.filePath(QStringLiteral("parsel.dxf"));
    const QString temp = FileOutput::tempFilePath(target);
    const QString source = elsewhere.filePath(QStringLiteral("mounted"));
    writeFile(temp, "");
    writeFile(source, "");
    if (!bindMountOver(temp, source))
        QSKIP("cannot mount here (needs root and a private mount namespace)");
    auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(temp).constData()); });

    FileOutput::writeViaTempFile(target, "new");

    QCOMPARE(readFile(target), QByteArray("new"));
    QCOMPARE(readFile(source), QByteArray("new"));
#endif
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
    QTest::addRow("cancel without downloads saves to documents")
        << "parsel.dxf" << false << true << QStringList{"documents/parsel.dxf"} << ""
        << "documents/parsel (1).dxf"
        << "";
    QTest::addRow("no folder at all") << "parsel.dxf" << false << false << QStringList{} << ""
                                      << "Belgeler klasörü bulunamadı."
                                      << "";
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
    QDir(root.path()).mkdir(QStringLiteral("downloads"));
    QDir(root.path()).mkdir(QStringLiteral("documents"));
    for (const QString &file : existing) writeFile(root.filePath(file), "existing");
    const QStringList before =
        entries(root.filePath("downloads")) + entries(root.filePath("documents"));

    ScriptedSaveDialog dialog;
    if (!answer.isEmpty())
        dialog.answer = root.filePath(answer);
    StandardFolders folders{
        [&]() -> std::optional<QString> {
            return downloadsAvailable ? std::optional(root.filePath("downloads")) : std::nullopt;
        },
        [&]() -> std::optional<QString> {
            return documentsAvailable ? std::optional(root.filePath("documents")) : std::nullopt;
        }};
    FileOutput output(&dialog, folders);

    const TaskOutcome<QString> outcome = awaitTask(output.saveDownload(fileName, "bytes"));

    QCOMPARE(dialog.calls.size(), 1);
    QCOMPARE(dialog.calls[0].title, QStringLiteral("DXF dosyasını kaydet"));
    QCOMPARE(dialog.calls[0].suggestedName, fileName);
    QCOMPARE(dialog.calls[0].initialFolder,
             expectedInitialFolder.isEmpty() ? QString() : root.filePath(expectedInitialFolder));
    if (expected.contains(u'/')) {
        QCOMPARE(outcome.error, QString());
        QCOMPARE(*outcome.value, root.filePath(expected));
        QCOMPARE(readFile(*outcome.value), QByteArray("bytes"));
        QVERIFY(!QFile::exists(FileOutput::tempFilePath(*outcome.value)));
    } else {
        QVERIFY(!outcome.value);
        if (expected != u"error")
            QCOMPARE(outcome.error, expected);
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(entries(root.filePath("downloads")) + entries(root.filePath("documents")), before);
    }
}

QTEST_GUILESS_MAIN(TestFileOutput)
#include "tst_fileoutput.moc"
