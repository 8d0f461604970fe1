// Telling a text DXF file from a binary one and from things that are no DXF file at all.
#include "dxfkind.h"

#include <QTest>

// QFETCH needs DxfKind registered as a metatype to use it as a column.
Q_DECLARE_METATYPE(DxfKind)

class TestDxfKind final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DxfKind>("kind");

        // The whole sentinel as bytes; the row that chops its last byte expects NotDxf.
        const QByteArray sentinel(binaryDxfSentinel.data(), qsizetype(binaryDxfSentinel.size()));
        QTest::addRow("CR LF") << QByteArray("0\r\nSECTION\r\n2\r\nHEADER\r\n") << DxfKind::Text;
        QTest::addRow("LF, codes padded") << QByteArray("  0\nSECTION\n") << DxfKind::Text;
        QTest::addRow("byte order mark") << QByteArray(
                                                "\xEF\xBB\xBF"
                                                "0\r\nSECTION\r\n")
                                         << DxfKind::Text;
        QTest::addRow("comment first")
            << QByteArray("999\r\nmade by hand\r\n0\r\nSECTION\r\n") << DxfKind::Text;
        // A lone EOF pair is still a text file.
        QTest::addRow("nothing but EOF") << QByteArray("0\nEOF\n") << DxfKind::Text;
        // The explicit length 13 keeps the embedded NUL bytes that would end a C string.
        QTest::addRow("binary") << sentinel + QByteArray("\0\0SECTION\0\r\n\x0a", 13)
                                << DxfKind::Binary;
        QTest::addRow("sentinel without its NUL") << sentinel.chopped(1) << DxfKind::NotDxf;
        QTest::addRow("empty") << QByteArray() << DxfKind::Empty;
        // Only white space, or only a byte order mark, is Empty rather than NotDxf.
        QTest::addRow("blank lines") << QByteArray(" \r\n\t\r\n") << DxfKind::Empty;
        QTest::addRow("byte order mark only") << QByteArray("\xEF\xBB\xBF") << DxfKind::Empty;
        QTest::addRow("HTML page") << QByteArray("<!DOCTYPE html><html>") << DxfKind::NotDxf;
        QTest::addRow("JSON") << QByteArray("{\"Message\":\"Hata\"}") << DxfKind::NotDxf;
        QTest::addRow("a number alone") << QByteArray("0") << DxfKind::NotDxf;
        // After a leading 0, LINE is rejected, while SECTION and EOF pass.
        QTest::addRow("0 then something else") << QByteArray("0\r\nLINE\r\n") << DxfKind::NotDxf;
        // A blank line before the first code makes the file NotDxf, though blank content alone is
        // Empty.
        QTest::addRow("leading blank line")
            << QByteArray("\r\n0\r\nSECTION\r\n") << DxfKind::NotDxf;
        QTest::addRow("PDF") << QByteArray("%PDF-1.4\n") << DxfKind::NotDxf;
    }

    void kinds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(DxfKind, kind);
        QCOMPARE(dxfKindOf(std::string_view(bytes.constData(), std::size_t(bytes.size()))), kind);
    }
};

QTEST_APPLESS_MAIN(TestDxfKind)
#include "tst_dxfkind.moc"
