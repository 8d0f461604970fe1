/*
 * Checks DxfContext, which follows a stream of group-code pairs and reports the current section
 * name, the entity type, whether the entity is in paper space and whether it counts as drawing
 * content. Each row feeds its pairs through groupCodeOf and update in order, then compares the
 * four results after the last pair. The rows fix which codes move the state: code 0 sets the
 * entity type and SECTION or ENDSEC open and close a section, code 2 names a section only while
 * none is named, and code 67 with value 1 marks paper space until the next entity.
 */
#include "dxfcontext.h"
#include "dxflines.h"

#include <QTest>

class TestDxfContext final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pairs as "code|value" lines; the state is checked after the last one.
    void tracks_data()
    {
        QTest::addColumn<QByteArray>("pairs");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("entity");
        QTest::addColumn<bool>("paperSpace");
        QTest::addColumn<bool>("inDrawing");
        // A new context has no section or entity and is not drawing.
        QTest::addRow("fresh") << QByteArray() << QByteArray() << QByteArray() << false << false;
        // The SECTION marker itself counts as drawing once ENTITIES is named.
        QTest::addRow("entering ENTITIES")
            << QByteArray("0|SECTION\n2|ENTITIES") << QByteArray("ENTITIES")
            << QByteArray("SECTION") << false << true;
        QTest::addRow("entity in ENTITIES")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|LINE\n8|0") << QByteArray("ENTITIES")
            << QByteArray("LINE") << false << true;
        // Values are trimmed at both ends, 0xA0 and 0x85 included, before names are compared.
        QTest::addRow("trimmed values")
            << QByteArray(
                   "  0|  SECTION \n 2|\xa0"
                   "ENTITIES\x85\n0|\tLINE ")
            << QByteArray("ENTITIES") << QByteArray("LINE") << false << true;
        // Names compare byte for byte, so a lowercase entities section is not drawing.
        QTest::addRow("names are case-sensitive")
            << QByteArray("0|SECTION\n2|entities\n0|LINE") << QByteArray("entities")
            << QByteArray("LINE") << false << false;
        // A code 2 after the section is named, here the one following BLOCK, leaves the name
        // alone; BLOCKS counts as drawing.
        QTest::addRow("later code 2 keeps the section")
            << QByteArray("0|SECTION\n2|BLOCKS\n0|BLOCK\n2|NOKTA\n0|CIRCLE") << QByteArray("BLOCKS")
            << QByteArray("CIRCLE") << false << true;
        QTest::addRow("TABLES is no drawing")
            << QByteArray("0|SECTION\n2|TABLES\n0|TABLE\n2|VPORT\n0|VPORT\n2|*Active")
            << QByteArray("TABLES") << QByteArray("VPORT") << false << false;
        // ENDSEC clears the section name but still becomes the entity type.
        QTest::addRow("ENDSEC leaves the section")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|LINE\n0|ENDSEC") << QByteArray()
            << QByteArray("ENDSEC") << false << false;
        QTest::addRow("code 2 outside a section names one")
            << QByteArray("2|ENTITIES\n0|LINE") << QByteArray("ENTITIES") << QByteArray("LINE")
            << false << true;
        // A name that trims to nothing leaves the section unnamed, so the next code 2 still names
        // it.
        QTest::addRow("empty section name waits for the next code 2")
            << QByteArray("0|SECTION\n2| \n2|ENTITIES") << QByteArray("ENTITIES")
            << QByteArray("SECTION") << false << true;
        QTest::addRow("paper space")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|TEXT\n67|1") << QByteArray("ENTITIES")
            << QByteArray("TEXT") << true << false;
        QTest::addRow("paper space with blanks")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|TEXT\n67|  1 ") << QByteArray("ENTITIES")
            << QByteArray("TEXT") << true << false;
        // Only a trimmed 1 marks paper space, and each code 67 replaces the previous one.
        QTest::addRow("67 other than 1 is model space")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|TEXT\n67|1\n67|1.0") << QByteArray("ENTITIES")
            << QByteArray("TEXT") << false << true;
        // A new code 0 entity goes back to model space.
        QTest::addRow("next entity is model space again")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|TEXT\n67|1\n0|LINE") << QByteArray("ENTITIES")
            << QByteArray("LINE") << false << true;
        // These entity types are never drawing, even in ENTITIES.
        for (const char *excluded : {"VIEWPORT", "BLOCK", "ENDBLK", "POLYLINE", "SEQEND"}) {
            QTest::addRow("%s is excluded", excluded)
                << QByteArray("0|SECTION\n2|ENTITIES\n0|") + excluded << QByteArray("ENTITIES")
                << QByteArray(excluded) << false << false;
        }
        // Entity types match exactly: lowercase viewport is measured although VIEWPORT is not.
        for (const char *measured : {"VERTEX", "INSERT", "LWPOLYLINE", "viewport"}) {
            QTest::addRow("%s is measured", measured)
                << QByteArray("0|SECTION\n2|BLOCKS\n0|") + measured << QByteArray("BLOCKS")
                << QByteArray(measured) << false << true;
        }
        // 1O (letter O) and x give no group code, so these pairs never reach update.
        QTest::addRow("pair without a group code changes nothing")
            << QByteArray("0|SECTION\n2|ENTITIES\n0|LINE\n1O|SECTION\nx|ENDSEC")
            << QByteArray("ENTITIES") << QByteArray("LINE") << false << true;
    }
    void tracks()
    {
        QFETCH(QByteArray, pairs);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, entity);
        QFETCH(bool, paperSpace);
        QFETCH(bool, inDrawing);
        DxfContext context;
        for (const QByteArray &pair : pairs.split('\n')) {
            if (pair.isEmpty())
                continue;
            // Every non-empty line of a row must hold a bar, since parts[1] is read.
            const QList<QByteArray> parts = pair.split('|');
            const std::optional<int> code =
                groupCodeOf(std::string_view(parts[0].constData(), parts[0].size()));
            if (code)
                context.update(*code, std::string_view(parts[1].constData(), parts[1].size()));
        }
        QCOMPARE(QByteArray::fromStdString(context.sectionName()), section);
        QCOMPARE(QByteArray::fromStdString(context.entityType()), entity);
        QCOMPARE(context.paperSpace(), paperSpace);
        QCOMPARE(context.inDrawing(), inDrawing);
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestDxfContext)
#include "tst_dxfcontext.moc"
