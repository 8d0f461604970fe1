// What the program writes for a parcel, read back by outside readers: the national-grid DXF by
// Debian's ezdxf (recover and audit with nothing to report, every vertex to the millimetre,
// the texts, the header's units and extents) and by GDAL's ogrinfo (every vertex), the report
// by poppler's pdftotext (the attributes, every corner, the scale for a small and a large
// parcel).
#include "cornertable.h"
#include "parceldxf.h"
#include "parcelreport.h"

#include <nationalgrid.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

// Registers ParcelGeometry with Qt's meta-type system so that reportThroughPdftotext_data can hold
// a geometry per row.
Q_DECLARE_METATYPE(ParcelGeometry)

namespace {

// The script prints one JSON object. Problems collects both the errors and the fixes from recover
// and from a second audit, so any repair counts as a failure. Every LWPOLYLINE and TEXT entity is
// reported with its layer, and any other entity is reported by type only, so the test can reject
// it. Header values fall back to null or empty lists when they are absent.
constexpr auto ezdxfScript = R"(
import json, sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
problems = [f"recover {e.code} {e.message}" for e in auditor.errors + auditor.fixes]
audit = doc.audit()
problems += [f"audit {e.code} {e.message}" for e in audit.errors + audit.fixes]
entities = []
for e in doc.modelspace():
    if e.dxftype() == "LWPOLYLINE":
        entities.append({"type": "polyline", "layer": e.dxf.layer, "closed": e.closed,
                         "points": [[p[0], p[1]] for p in e.get_points("xy")]})
    elif e.dxftype() == "TEXT":
        entities.append({"type": "text", "layer": e.dxf.layer, "text": e.dxf.text})
    else:
        entities.append({"type": e.dxftype()})
print(json.dumps({"problems": problems, "entities": entities,
                  "insunits": doc.header.get("$INSUNITS"),
                  "extmin": list(doc.header.get("$EXTMIN", [])),
                  "extmax": list(doc.header.get("$EXTMAX", []))}))
)";

// The corners run (lon1, lat1), (lon2, lat1), (lon2, lat2), (lon1, lat2), which is
// counter-clockwise when lon2 > lon1 and lat2 > lat1; clockwise reverses that order, which
// m_parcel uses for its hole.
GeoRing quadrangle(double lon1, double lat1, double lon2, double lat2, bool clockwise = false)
{
    GeoRing ring{{lon1, lat1}, {lon2, lat1}, {lon2, lat2}, {lon1, lat2}};
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

// A field of `corners` corners round an ellipse, the size given in degrees.
GeoRing field(double lon, double lat, double width, double height, int corners)
{
    GeoRing ring;
    for (int i = 0; i < corners; ++i) {
        // The corners are evenly spaced: with 40 corners each step is 2π/40, that is 9°. Width and
        // height are full diameters, so only half of each is used as a radius.
        const double angle = 2 * std::numbers::pi * i / corners;
        ring.push_back({lon + width / 2 * std::cos(angle), lat + height / 2 * std::sin(angle)});
    }
    return ring;
}

ParcelRecord kizilay()
{
    ParcelRecord record;
    record.ilAd = u"Ankara"_s;
    record.ilId = 6;
    record.ilceAd = u"Çankaya"_s;
    record.ilceId = 1231;
    record.mahalleAd = u"Kızılay"_s;
    record.mahalleId = 123992;
    record.pafta = u"İ29-b-13-d-2-c"_s;
    record.adaNo = u"1895"_s;
    record.parselNo = u"12"_s;
    record.nitelik = u"Kargir Apartman ve Arsası"_s;
    record.alan = u"2.372,25"_s;
    record.durum = u"Aktif"_s;
    record.zeminKmdurum = u"Kat Mülkiyeti"_s;
    return record;
}

ParcelSurvey surveyOf(const ParcelGeometry &geometry)
{
    NationalGrid grid;
    // The zone is left to ParcelSurvey::make; for these longitudes near 32.85 the texts checked
    // later expect TM33.
    return ParcelSurvey::make(geometry, std::nullopt, grid);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open or a short write gives an empty path, which dxfThroughEzdxf checks before
    // running the reader.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits at most 120 seconds. A process that crashes is reported with exit code −1, so the exitCode
// == 0 checks fail and the captured stderr is shown.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

bool near(double a, double b)
{
    // A tolerance of 0.001 on grid coordinates in metres, which is one millimetre.
    return std::abs(a - b) <= 0.001;
}

}  // namespace

class TestParcelReaders final : public QObject
{
    Q_OBJECT

private:
    // A parcel with a hole beside a second part: every kind of boundary the DXF holds.
    const ParcelGeometry m_parcel{{{quadrangle(32.8528, 39.9189, 32.8536, 39.9195),
                                    {quadrangle(32.8531, 39.9191, 32.8533, 39.9193, true)}},
                                   {quadrangle(32.8538, 39.9189, 32.8540, 39.9192)}}};

private Q_SLOTS:
    void initTestCase()
    {
        // Python is checked at its fixed path because the test runs that interpreter directly,
        // while the two other tools are looked up on PATH; a missing tool stops the whole test
        // case at once.
        QVERIFY2(QFile::exists(u"/usr/bin/python3"_s),
                 "python3-ezdxf is missing: run scripts/install-deps.sh");
        for (const char *tool : {"ogrinfo", "pdftotext"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QString::fromLatin1(tool) +
                                u" is missing: run scripts/install-deps.sh"_s));
        }
    }

    void dxfThroughEzdxf()
    {
        const ParcelSurvey survey = surveyOf(m_parcel);
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, u"parsel-tm33.dxf"_s, ParcelDxf::write(kizilay(), survey));
        QVERIFY(!path.isEmpty());
        // Debian's interpreter, which has python3-ezdxf, whatever else is first on PATH.
        const Run ezdxf =
            run(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(ezdxfScript), path});
        QVERIFY2(ezdxf.exitCode == 0, ezdxf.err.constData());
        const QJsonObject read = QJsonDocument::fromJson(ezdxf.out).object();
        // An empty list means neither recover nor audit reported an error or made a fix.
        QCOMPARE(read.value(u"problems").toArray(), QJsonArray());
        QCOMPARE(read.value(u"insunits").toInt(), 6);  // metres

        QList<QJsonObject> polylines;
        QStringList texts;
        for (const QJsonValue &value : read.value(u"entities").toArray()) {
            const QJsonObject entity = value.toObject();
            if (entity.value(u"type").toString() == u"polyline")
                polylines.append(entity);
            else if (entity.value(u"type").toString() == u"text")
                texts.append(entity.value(u"layer").toString() + u": "_s +
                             entity.value(u"text").toString());
            else
                QFAIL(qPrintable(entity.value(u"type").toString()));
        }
        // The test expects one polyline per survey ring, in the same order as survey.rings, so
        // polyline r can be compared with ring r.
        QCOMPARE(polylines.size(), int(survey.rings.size()));
        for (int r = 0; r < polylines.size(); ++r) {
            const SurveyRing &ring = survey.rings[std::size_t(r)];
            QCOMPARE(
                polylines[r].value(u"layer").toString(),
                QString::fromLatin1(ring.hole ? ParcelDxf::holeLayer : ParcelDxf::outlineLayer));
            QVERIFY(polylines[r].value(u"closed").toBool());
            const QJsonArray points = polylines[r].value(u"points").toArray();
            QCOMPARE(points.size(), qsizetype(ring.points.size()));
            for (qsizetype i = 0; i < points.size(); ++i) {
                const QJsonArray point = points[i].toArray();
                // DXF x holds the grid Y (easting) and DXF y holds the grid X (northing), the same
                // swap the corner table uses.
                QVERIFY(near(point[0].toDouble(), ring.points[std::size_t(i)].y));
                QVERIFY(near(point[1].toDouble(), ring.points[std::size_t(i)].x));
            }
        }
        // Each corner, including the hole's corners, gets its number as a text on the KOSE_NO
        // layer.
        for (const SurveyCorner &corner : survey.corners)
            QVERIFY(texts.contains(u"KOSE_NO: "_s + QString::number(corner.number)));
        QVERIFY2(texts.contains(u"YAZI: Ada 1895 Parsel 12"_s), qPrintable(texts.join(u'\n')));
        QVERIFY(texts.contains(u"YAZI: Ankara / Çankaya / Kızılay"_s));
        QVERIFY(texts.contains(u"YAZI: ITRF96 / TUREF TM33 (EPSG:5255)"_s));

        // The extents hold the outline and the texts below it.
        const QJsonArray extmin = read.value(u"extmin").toArray();
        const QJsonArray extmax = read.value(u"extmax").toArray();
        QVERIFY(extmin[0].toDouble() <= survey.bounds.minY &&
                extmax[0].toDouble() >= survey.bounds.maxY);
        // The lower X bound must be strictly below the outline because texts are placed beneath
        // it; on the Y axis equality is allowed.
        QVERIFY(extmin[1].toDouble() < survey.bounds.minX &&
                extmax[1].toDouble() >= survey.bounds.maxX);
    }

    void dxfThroughGdal()
    {
        const ParcelSurvey survey = surveyOf(m_parcel);
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, u"parsel-tm33.dxf"_s, ParcelDxf::write(kizilay(), survey));
        // -ro opens the file read-only and -al lists every feature of every layer, with each
        // geometry printed as WKT.
        const Run ogrinfo = run(u"ogrinfo"_s, {u"-ro"_s, u"-al"_s, path});
        QVERIFY2(ogrinfo.exitCode == 0, ogrinfo.err.constData());
        // ogrinfo can exit with 0 while still printing ERROR lines, so stderr is checked as well.
        QVERIFY2(!ogrinfo.err.contains("ERROR"), ogrinfo.err.constData());
        // Closed polylines come as line strings whose last vertex repeats the first.
        static const QRegularExpression lineString(u"LINESTRING \\(([^)]*)\\)"_s);
        QList<QList<QPointF>> lines;
        auto match = lineString.globalMatch(QString::fromUtf8(ogrinfo.out));
        while (match.hasNext()) {
            QList<QPointF> points;
            // In WKT the vertices are separated by commas and each vertex is "x y", with x the
            // easting.
            for (const QString &pair : match.next().captured(1).split(u',')) {
                const QStringList xy = pair.trimmed().split(u' ');
                points.append({xy[0].toDouble(), xy[1].toDouble()});
            }
            lines.append(points);
        }
        QCOMPARE(lines.size(), int(survey.rings.size()));
        for (int r = 0; r < lines.size(); ++r) {
            const SurveyRing &ring = survey.rings[std::size_t(r)];
            QCOMPARE(lines[r].size(), qsizetype(ring.points.size()) + 1);
            for (std::size_t i = 0; i <= ring.points.size(); ++i) {
                // Index ring.points.size() wraps to 0, so the extra last vertex is compared with
                // the first corner.
                const GridPoint &corner = ring.points[i % ring.points.size()];
                QVERIFY(near(lines[r][qsizetype(i)].x(), corner.y));
                QVERIFY(near(lines[r][qsizetype(i)].y(), corner.x));
            }
        }
        // The place-name text reaches GDAL as a Text attribute, with the Turkish letters intact
        // after UTF-8 decoding.
        QVERIFY(ogrinfo.out.contains("Text (String) = Ankara / Çankaya / Kızılay"));
    }

    void reportThroughPdftotext_data()
    {
        QTest::addColumn<ParcelGeometry>("geometry");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<int>("pages");
        // About 26 × 22 m: fits 1:500.
        QTest::addRow("town plot")
            << ParcelGeometry{{{quadrangle(32.8528, 39.9189, 32.8531, 39.9191)}}}
            << u"Ölçek 1:500"_s << 1;
        // About 600 × 400 m with 40 corners: 1:5000, the table on a second page.
        QTest::addRow("large field")
            << ParcelGeometry{{{field(32.86, 39.93, 0.007, 0.0036, 40)}}} << u"Ölçek 1:5000"_s << 2;
    }
    void reportThroughPdftotext()
    {
        QFETCH(ParcelGeometry, geometry);
        QFETCH(QString, scale);
        QFETCH(int, pages);
        const ParcelSurvey survey = surveyOf(geometry);
        // A fixed query time makes the printed date predictable: 16.12.2024 14:05.
        const ParcelReport report(kizilay(), survey, QDateTime(QDate(2024, 12, 16), QTime(14, 5)),
                                  u"TKGM parsel sorgusu (cbsapi.tkgm.gov.tr)"_s);
        // The page count is checked on the report object before any PDF is rendered.
        QCOMPARE(report.pageCount(), pages);
        QTemporaryDir dir;
        const QString path = writeFile(dir, u"rapor.pdf"_s, report.pdf());
        // The "-" argument sends the text to stdout, and -layout keeps table cells on one line in
        // column order.
        const Run pdftotext = run(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
        QVERIFY2(pdftotext.exitCode == 0, pdftotext.err.constData());
        const QString text = QString::fromUtf8(pdftotext.out);
        // Words as the layout spaces them: one blank stands for any run of blanks.
        const QString plain = QString(text).replace(QRegularExpression(u"[ \\t]+"_s), u" "_s);
        for (const QString &expected :
             {u"Parsel Raporu"_s, u"İl Ankara"_s, u"İlçe Çankaya"_s, u"Mahalle Kızılay"_s,
              u"Pafta İ29-b-13-d-2-c"_s, u"Nitelik Kargir Apartman ve Arsası"_s,
              u"Alan 2.372,25 m²"_s, u"Zemin Kat Mülkiyeti"_s, u"Mahalle ID 123992"_s,
              u"Tapu alanı 2372.25 m²"_s, u"ITRF96 / TUREF TM33 (EPSG:5255)"_s,
              u"Sorgu tarihi 16.12.2024 14:05"_s,
              u"Veri kaynağı TKGM parsel sorgusu (cbsapi.tkgm.gov.tr)"_s, scale,
              u"Sayfa %1 / %1"_s.arg(pages)}) {
            QVERIFY2(plain.contains(expected), qPrintable(expected + u"\n\n"_s + text));
        }
        for (const SurveyCorner &corner : survey.corners) {
            // A corner's cells joined by single blanks match the plain text after runs of blanks
            // are collapsed, so each corner row must appear whole.
            const QString row = CornerTable::cells(corner).join(u' ');
            QVERIFY2(plain.contains(row), qPrintable(row + u"\n\n"_s + text));
        }
    }
};

QTEST_MAIN(TestParcelReaders)
#include "tst_parcelreaders.moc"
