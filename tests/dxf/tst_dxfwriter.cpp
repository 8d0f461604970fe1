// The DXF writer: the whole file of a small drawing against a golden file, the texts in the
// drawing's code page, handles, and the extent.
#include "dxflines.h"
#include "dxfwriter.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

namespace {

QByteArray bytesOf(const std::string &text)
{
    // Copies the raw bytes, so CR LF and code-page bytes reach the comparison unchanged.
    return QByteArray(text.data(), qsizetype(text.size()));
}

// On a mismatch the actual bytes go to NAME.fail beside the expected file, with a diff.
bool matchesGolden(const QByteArray &actual, const QString &name)
{
    // An expected file that cannot be opened counts as a mismatch.
    const QString expectedPath = QStringLiteral(DXF_DATA_DIR "/") + name;
    const QString failPath = expectedPath + QStringLiteral(".fail");
    QFile expected(expectedPath);
    if (expected.open(QIODevice::ReadOnly) && actual == expected.readAll()) {
        // A match deletes any .fail file from a previous failing run, so only current mismatches
        // leave files.
        QFile::remove(failPath);
        return true;
    }
    QFile fail(failPath);
    if (fail.open(QIODevice::WriteOnly))
        fail.write(actual);
    fail.close();
    QProcess diff;
    // Runs a unified diff of expected against actual and logs its output as a warning; the result
    // stays false either way.
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedPath, failPath});
    diff.waitForFinished();
    qWarning().noquote() << diff.readAllStandardOutput();
    return false;
}

// Two layers, two closed polylines and two texts. Every other point lies inside the first
// polyline's extreme coordinates, which the bounds test expects exactly.
DxfWriter parcel()
{
    DxfWriter writer;
    writer.addLayer("PARSEL", 7);
    writer.addLayer("PARSEL_BOSLUK", 1);
    writer.addPolyline("PARSEL",
                       {{487417.99, 4420548.69},
                        {487465.7, 4420535.37},
                        {487478.17, 4420579.14},
                        {487422.57, 4420579.7}},
                       true);
    writer.addPolyline("PARSEL_BOSLUK", {{487440, 4420555}, {487450, 4420560}, {487445, 4420565}},
                       true);
    writer.addText("PARSEL", {487417.99, 4420548.69}, 1.0, "1");
    writer.addText("PARSEL", {487447.5, 4420540}, 1.5, "Ada 1895 Parsel 12", DxfTextAlign::Centre);
    return writer;
}

// The value line after the first TEXT's group code 1.
QByteArray firstText(const std::string &file)
{
    const std::vector<DxfLine> lines = readDxfLines(file);
    bool inText = false;
    // Lines are taken two at a time as code and value. Each 0 pair sets whether a TEXT is open,
    // and a trailing unpaired line is never read. Returns empty when no TEXT carries code 1.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::optional<int> code = groupCodeOf(lines[i]);
        if (code == 0)
            inText = lines[i + 1].view() == "TEXT";
        else if (inText && code == 1)
            return QByteArray(lines[i + 1].view().data(), qsizetype(lines[i + 1].view().size()));
    }
    return {};
}

}  // namespace

class TestDxfWriter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeFile() { QVERIFY(matchesGolden(bytesOf(parcel().write()), "writer.dxf")); }

    // UTF-8 input against the bytes expected as the TEXT value. Code-page letters become single
    // bytes, and other basic-plane characters become escapes like \U+03A9. Characters beyond the
    // basic plane, line breaks, controls and incomplete sequences are dropped.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("written");
        QTest::addRow("ASCII") << QByteArray("Ada 7") << QByteArray("Ada 7");
        QTest::addRow("Turkish letters, Windows-1254")
            << QByteArray("ğĞıİşŞçÇöÖüÜ")
            << QByteArray("\xF0\xD0\xFD\xDD\xFE\xDE\xE7\xC7\xF6\xD6\xFC\xDC");
        QTest::addRow("dash and degree in the code page")
            << QByteArray("—°") << QByteArray("\x97\xB0");
        QTest::addRow("outside the code page") << QByteArray("Ω") << QByteArray("\\U+03A9");
        QTest::addRow("beyond the basic plane dropped") << QByteArray(
                                                               "a\xF0\x9F\x97\xBA"
                                                               "b")
                                                        << QByteArray("ab");
        QTest::addRow("line breaks and controls dropped")
            << QByteArray("a\r\nb\x01") << QByteArray("ab");
        QTest::addRow("malformed bytes dropped") << QByteArray("a\xC3") << QByteArray("a");
    }
    void texts()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, written);
        DxfWriter writer;
        writer.addText("0", {0, 0}, 1, utf8.toStdString());
        const std::string file = writer.write();
        QCOMPARE(firstText(file), written);
        // The search string also fixes CR LF as the line end.
        QVERIFY(file.find("$DWGCODEPAGE\r\n3\r\nANSI_1254\r\n") != std::string::npos);
    }

    // Every object has its own handle, and the header's seed is above them all.
    void handles()
    {
        const std::string file = parcel().write();
        const std::vector<DxfLine> lines = readDxfLines(file);
        QSet<qulonglong> handles;
        qulonglong seed = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
            const std::optional<int> code = groupCodeOf(lines[i]);
            const QByteArray value(lines[i + 1].view().data(),
                                   qsizetype(lines[i + 1].view().size()));
            bool ok = false;
            // Codes 5 and 105 are read as hex. The value right after the $HANDSEED name is the
            // seed; every other handle must be unique and below it.
            if (code == 5 || code == 105) {
                const qulonglong handle = value.toULongLong(&ok, 16);
                QVERIFY(ok);
                if (i >= 2 && lines[i - 1].view() == "$HANDSEED") {
                    seed = handle;
                    continue;
                }
                QVERIFY2(!handles.contains(handle), value.constData());
                handles.insert(handle);
            }
        }
        QVERIFY(seed > 0);
        for (qulonglong handle : handles) QVERIFY(handle < seed);
    }

    void bounds()
    {
        // The expected extent is the first polyline's extreme vertices; an empty writer gives
        // zeros.
        const DxfBounds bounds = parcel().bounds();
        QCOMPARE(bounds.minX, 487417.99);
        QCOMPARE(bounds.maxX, 487478.17);
        QCOMPARE(bounds.minY, 4420535.37);
        QCOMPARE(bounds.maxY, 4420579.7);
        const DxfBounds empty = DxfWriter().bounds();
        QCOMPARE(empty.minX, 0.0);
        QCOMPARE(empty.maxY, 0.0);
    }
};

QTEST_APPLESS_MAIN(TestDxfWriter)
#include "tst_dxfwriter.moc"
