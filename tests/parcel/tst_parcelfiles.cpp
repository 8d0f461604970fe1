// The corner table as copied and saved, the names of the files made from a parcel, the areas
// beside the registry's, and the map address.
#include "areasummary.h"
#include "cornertable.h"
#include "mapaddress.h"
#include "parcelfilenames.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers std::optional<QString> with Qt's meta-type system so that areaSummary_data can declare
// a column of that type and areaSummary can fetch it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Two corners of an outer boundary and one of a hole, with values whose decimals are exact in
// binary or clear of a rounding half.
ParcelSurvey survey(int meridian = 33)
{
    ParcelSurvey survey;
    // Both the chosen and the automatic zone are set from the meridian, so the header reads TM33
    // by default and TM30 when tableCsv passes 30; the dereference relies on fromCentralMeridian
    // returning a zone for each meridian these tests use.
    survey.zone = survey.automaticZone = *TmZone::fromCentralMeridian(meridian);
    survey.corners = {
        {1, {32.85283278, 39.91902735}, {487417.125, 4420548.5}, false},
        {2, {32.85339108, 39.9189081}, {487465.7, 4420535.375}, false},
        {3, {32.8530001, 39.9190001}, {500000.0, 0.004}, true},
    };
    return survey;
}

// Builds a record carrying only the three identifiers that the file names are built from; each of
// them can be left empty to test the fallback.
ParcelRecord record(std::optional<qint64> mahalleId, std::optional<QString> ada,
                    std::optional<QString> parsel)
{
    ParcelRecord record;
    record.mahalleId = mahalleId;
    record.adaNo = std::move(ada);
    record.parselNo = std::move(parsel);
    return record;
}

}  // namespace

class TestParcelFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableText()
    {
        // The expected text shows the rules: Y (easting) comes before X (northing), and latitude
        // comes before longitude even though each corner stores longitude first. Metres get two
        // decimals, so 487417.125 becomes 487417.13, 4420535.375 becomes 4420535.38 and 0.004
        // becomes 0.00. Degrees get eight decimals, so 39.9189081 becomes 39.91890810. The hole's
        // corner is listed as row 3 like the others.
        QCOMPARE(CornerTable::tsv(survey()),
                 u"No\tY TM33 (m)\tX TM33 (m)\tEnlem (°)\tBoylam (°)\n"
                 "1\t487417.13\t4420548.50\t39.91902735\t32.85283278\n"
                 "2\t487465.70\t4420535.38\t39.91890810\t32.85339108\n"
                 "3\t500000.00\t0.00\t39.91900010\t32.85300010\n"_s);
    }

    void tableCsv()
    {
        // The same rows as the TSV, but with commas, CRLF line ends, a leading byte-order mark and
        // the degree sign written as UTF-8 bytes; the header names zone TM30 because the survey
        // uses meridian 30.
        QCOMPARE(CornerTable::csv(survey(30)),
                 QByteArray("\xEF\xBB\xBFNo,Y TM30 (m),X TM30 (m),Enlem (\xC2\xB0),Boylam "
                            "(\xC2\xB0)\r\n"
                            "1,487417.13,4420548.50,39.91902735,32.85283278\r\n"
                            "2,487465.70,4420535.38,39.91890810,32.85339108\r\n"
                            "3,500000.00,0.00,39.91900010,32.85300010\r\n"));
    }

    void fileNames_data()
    {
        QTest::addColumn<ParcelRecord>("record");
        QTest::addColumn<QString>("dxf");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("report");
        // The names follow the pattern mahalle id, ada, parsel, then a suffix; the DXF and CSV
        // names end in the zone (tm30) and the report name has none.
        QTest::addRow("download naming")
            << record(812, u"7"_s, u"202"_s) << u"tkgm-parsel-812-7-202-tm30.dxf"_s
            << u"tkgm-parsel-812-7-202-koseler-tm30.csv"_s << u"tkgm-parsel-812-7-202-rapor.pdf"_s;
        // The slash in ada 1/2 becomes an underscore in every name, so 1/2 turns into 1_2.
        QTest::addRow("a slash stays in the name")
            << record(5, u"1/2"_s, u"3"_s) << u"tkgm-parsel-5-1_2-3-tm30.dxf"_s
            << u"tkgm-parsel-5-1_2-3-koseler-tm30.csv"_s << u"tkgm-parsel-5-1_2-3-rapor.pdf"_s;
        // When the mahalle id is missing, the ada and parsel are dropped as well, even though both
        // are given, and only the fixed prefix and suffix remain.
        QTest::addRow("without identifiers")
            << record(std::nullopt, u"7"_s, u"202"_s) << u"tkgm-parsel-tm30.dxf"_s
            << u"tkgm-parsel-koseler-tm30.csv"_s << u"tkgm-parsel-rapor.pdf"_s;
    }
    void fileNames()
    {
        QFETCH(ParcelRecord, record);
        QFETCH(QString, dxf);
        QFETCH(QString, csv);
        QFETCH(QString, report);
        // One zone serves all three rows; report() takes no zone, which is why its name never
        // carries one.
        const TmZone zone = *TmZone::fromCentralMeridian(30);
        QCOMPARE(ParcelFileNames::nationalGridDxf(record, zone), dxf);
        QCOMPARE(ParcelFileNames::cornerCsv(record, zone), csv);
        QCOMPARE(ParcelFileNames::report(record), report);
    }

    void areaSummary_data()
    {
        QTest::addColumn<std::optional<QString>>("alan");
        QTest::addColumn<double>("measured");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("marked");
        // The registry text 2.372,25 is read with a dot as the thousands separator and a comma as
        // the decimal mark, giving 2372.25. The difference is 2372.31 − 2372.25 = +0.06, which is
        // about 0.0025 % and prints as %0.00 with no word after it, so the row is not marked.
        QTest::addRow("agrees") << std::optional<QString>(u"2.372,25"_s) << 2372.31
                                << QStringList{u"Tapu alanı: 2372.25 m²"_s,
                                               u"Ölçülen alan: 2372.31 m² (jeodezik, GRS80)"_s,
                                               u"Fark: +0.06 m² (%0.00)"_s, u"Çevre: 198.44 m"_s}
                                << false;
        // 1312.5 − 1250 = 62.5, and 62.5 / 1250 = 5 %, which is written as "fazla" and marked.
        QTest::addRow("5 % over") << std::optional<QString>(u"1.250,00"_s) << 1312.5
                                  << QStringList{u"Tapu alanı: 1250.00 m²"_s,
                                                 u"Ölçülen alan: 1312.50 m² (jeodezik, GRS80)"_s,
                                                 u"Fark: +62.50 m² (%5.00 fazla)"_s,
                                                 u"Çevre: 198.44 m"_s}
                                  << true;
        // A plain 812.5 is read with the point as the decimal mark. 796.25 − 812.5 = −16.25, and
        // 16.25 / 812.5 = 2 %, which is written as "eksik" and marked.
        QTest::addRow("2 % under")
            << std::optional<QString>(u"812.5"_s) << 796.25
            << QStringList{u"Tapu alanı: 812.50 m²"_s,
                           u"Ölçülen alan: 796.25 m² (jeodezik, GRS80)"_s,
                           u"Fark: -16.25 m² (%2.00 eksik)"_s, u"Çevre: 198.44 m"_s}
            << true;
        // Text that cannot be read as a number is echoed inside the row, and the difference row is
        // left out entirely.
        QTest::addRow("unreadable")
            << std::optional<QString>(u"yok"_s) << 10.0
            << QStringList{u"Tapu alanı: okunamadı (yok)"_s,
                           u"Ölçülen alan: 10.00 m² (jeodezik, GRS80)"_s, u"Çevre: 198.44 m"_s}
            << false;
        // With no registry area at all, neither the registry row nor the difference row appears;
        // the measured 10 is still printed as 10.00.
        QTest::addRow("absent") << std::optional<QString>() << 10.0
                                << QStringList{u"Ölçülen alan: 10.00 m² (jeodezik, GRS80)"_s,
                                               u"Çevre: 198.44 m"_s}
                                << false;
    }
    void areaSummary()
    {
        QFETCH(std::optional<QString>, alan);
        QFETCH(double, measured);
        QFETCH(QStringList, rows);
        QFETCH(bool, marked);
        ParcelRecord parcel;
        parcel.alan = alan;
        ParcelSurvey measuredSurvey = survey();
        // The perimeter 198.4375 is rounded to 198.44 in every row set above.
        measuredSurvey.measure = {measured, 198.4375};
        const AreaSummary summary(parcel, measuredSurvey);
        QStringList texts;
        for (const AreaSummaryRow &row : summary.rows()) {
            texts.append(row.label + u": "_s + row.value);
            // Only the difference row carries the mark, and only when the whole summary is marked.
            QCOMPARE(row.marked, marked && row.label == u"Fark");
        }
        QCOMPARE(texts, rows);
        QCOMPARE(summary.marked(), marked);
        // A note is present exactly when the summary is marked.
        QCOMPARE(summary.note().isEmpty(), !marked);
    }

    void mapAddress()
    {
        // Latitude goes in mlat and longitude in mlon, each with seven decimals (32.853199626
        // becomes 32.8531996), followed by a map fragment at zoom 18 that repeats latitude then
        // longitude.
        QCOMPARE(openStreetMapUrl({32.853199626, 39.91917}).toString(),
                 u"https://www.openstreetmap.org/?mlat=39.9191700&mlon=32.8531996#map=18/"
                 "39.9191700/32.8531996"_s);
    }
};

QTEST_APPLESS_MAIN(TestParcelFiles)
#include "tst_parcelfiles.moc"
