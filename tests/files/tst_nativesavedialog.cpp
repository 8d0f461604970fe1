// The platform save dialog: how it is set up, and what accepting or cancelling it gives.
#include <awaittask.h>
#include <nativesavedialog.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the first visible top-level QFileDialog, or nullptr if there is none. The tests call it
// straight after askSavePath without waiting, so they expect the dialog to be on screen by the
// time that call returns.
QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Hidden dialogs are skipped, so a dialog that was accepted or rejected but not yet
        // deleted no longer counts as open.
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}  // namespace

class TestNativeSaveDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void setUp();
    void answers_data();
    void answers();
};

void TestNativeSaveDialog::cleanup()
{
    // A failed test may leave its dialog open; the next one must not find it.
    while (QFileDialog *left = openDialog()) delete left;
}

void TestNativeSaveDialog::setUp()
{
    QTemporaryDir downloads;
    NativeSaveDialog dialog;
    // The dialog is answered before the task is awaited, so the answer is still pending while the
    // checks below run.
    QCoro::Task<std::optional<QString>> answer = dialog.askSavePath(
        QStringLiteral("DXF dosyasını kaydet"), QStringLiteral("a.pdf"), downloads.path());

    QFileDialog *shown = openDialog();
    QVERIFY(shown);
    QCOMPARE(shown->windowTitle(), QStringLiteral("DXF dosyasını kaydet"));
    // No owner and not modal: the main window stays usable.
    QCOMPARE(shown->parentWidget(), nullptr);
    QCOMPARE(shown->windowModality(), Qt::NonModal);
    QCOMPARE(shown->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(!shown->testOption(QFileDialog::DontConfirmOverwrite));
    // A single all-files filter and an empty default suffix mean a typed name is kept as written,
    // with no extension added to it.
    QCOMPARE(shown->nameFilters().size(), 1);
    QVERIFY(shown->nameFilters().constFirst().endsWith(u"(*)"));
    QCOMPARE(shown->defaultSuffix(), QString());
    QCOMPARE(shown->directory().absolutePath(), downloads.path());
    // The suggested name is joined to the start folder, giving downloads/a.pdf.
    QCOMPARE(shown->selectedFiles(), QStringList{downloads.filePath(QStringLiteral("a.pdf"))});

    shown->reject();
    // Cancelling gives an empty optional rather than an error.
    QVERIFY(!awaitTask(std::move(answer)).value->has_value());
}

void TestNativeSaveDialog::answers_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addRow("accepted") << true;
    QTest::addRow("cancelled") << false;
}

void TestNativeSaveDialog::answers()
{
    QFETCH(bool, accept);

    QTemporaryDir folder;
    NativeSaveDialog dialog;
    QCoro::Task<std::optional<QString>> answer =
        dialog.askSavePath(QStringLiteral("t"), QStringLiteral("parsel.dxf"), folder.path());
    QFileDialog *shown = openDialog();
    QVERIFY(shown);
    const QString chosen = folder.filePath(QStringLiteral("başka.dxf"));
    shown->selectFile(chosen);
    // Accepting returns the name set by selectFile, başka.dxf in the temporary folder.
    accept ? static_cast<QDialog *>(shown)->accept() : shown->reject();

    const TaskOutcome<std::optional<QString>> outcome = awaitTask(std::move(answer));
    // Accepted gives the chosen path and cancelled gives nullopt, so both rows check the same
    // comparison.
    QCOMPARE(*outcome.value, accept ? std::optional(chosen) : std::nullopt);
    // QTRY polls until the closed dialog is no longer visible.
    QTRY_VERIFY(!openDialog());
}

QTEST_MAIN(TestNativeSaveDialog)
#include "tst_nativesavedialog.moc"
