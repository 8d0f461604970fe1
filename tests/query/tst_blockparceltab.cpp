// The block/parcel tab's cascade, can-query rule and query, against the stand-in.
#include <blockparceltabcontroller.h>

#include <tkgmclient.h>
#include <tkgmstandin.h>

#include <QSignalSpy>
#include <QTest>

#include <blockingwait.h>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

UnitItem unit(const QString &id, const QString &name)
{
    UnitItem item;
    item.id = id;
    item.name = name;
    return item;
}

// Gives an empty name for an unset level, so comparisons read plainly.
QString nameOf(const QVariant &value)
{
    return value.isValid() ? value.value<UnitItem>().name : QString();
}

}  // namespace

class TestBlockParcelTab : public QObject
{
    Q_OBJECT

private:
    TkgmStandin m_standin;
    std::unique_ptr<TkgmClient> m_client;

    // A tab with İstanbul / Kadıköy / the given neighbourhood chosen and the two numbers typed.
    void fill(BlockParcelTabController &tab, const QString &neighbourhoodId, const QString &ada,
              const QString &parsel)
    {
        tab.setClient(m_client.get());
        tab.chooseProvince(QVariant::fromValue(unit(u"34"_s, u"İstanbul"_s)));
        tab.chooseDistrict(QVariant::fromValue(unit(u"1421"_s, u"Kadıköy"_s)));
        // The neighbourhood is always named Caferağa, whatever id a row passes.
        tab.chooseNeighbourhood(QVariant::fromValue(unit(neighbourhoodId, u"Caferağa"_s)));
        tab.setAdaText(ada);
        tab.setParselText(parsel);
    }

    // Keeps only parcel queries, cut from "/parsel/" onward, for example "/parsel/812/7/202";
    // address-level requests made by the loaders are ignored.
    QList<QByteArray> parcelPaths() const
    {
        QList<QByteArray> paths;
        for (const RecordedRequest &request : m_standin.requests()) {
            if (request.path().contains("/parsel/"))
                paths.append(request.path().mid(request.path().indexOf("/parsel/")));
        }
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    // Clears the recorded requests so that each test function counts only its own parcel queries.
    void init() { m_standin.clearRequests(); }

    void cascade()
    {
        BlockParcelTabController tab;
        tab.setClient(m_client.get());
        QVERIFY(tab.provinceLoader());
        QVERIFY(!tab.districtLoader());
        QVERIFY(!tab.neighbourhoodLoader());

        fill(tab, u"812"_s, u"7"_s, u"202"_s);
        QVERIFY(tab.districtLoader() && tab.neighbourhoodLoader());
        QVERIFY(tab.canQuery());

        // Another province empties the levels below and keeps the numbers.
        tab.chooseProvince(QVariant::fromValue(unit(u"6"_s, u"Ankara"_s)));
        QCOMPARE(nameOf(tab.province()), u"Ankara"_s);
        QVERIFY(!tab.district().isValid());
        QVERIFY(!tab.neighbourhood().isValid());
        QVERIFY(tab.districtLoader());
        QVERIFY(!tab.neighbourhoodLoader());
        // The typed numbers survive a province change even though the query is no longer possible.
        QCOMPARE(tab.adaText(), u"7"_s);
        QCOMPARE(tab.parselText(), u"202"_s);
        QVERIFY(!tab.canQuery());

        // Another district empties the neighbourhood only.
        tab.chooseDistrict(QVariant::fromValue(unit(u"1231"_s, u"Çankaya"_s)));
        tab.chooseNeighbourhood(QVariant::fromValue(unit(u"123992"_s, u"Kızılay"_s)));
        tab.chooseDistrict(QVariant::fromValue(unit(u"1302"_s, u"Keçiören"_s)));
        QCOMPARE(nameOf(tab.province()), u"Ankara"_s);
        QCOMPARE(nameOf(tab.district()), u"Keçiören"_s);
        QVERIFY(!tab.neighbourhood().isValid());
    }

    void canQuery_data()
    {
        QTest::addColumn<QString>("neighbourhoodId");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        QTest::addColumn<bool>("expected");

        QTest::addRow("all given") << u"812"_s << u"7"_s << u"202"_s << true;
        // The numbers are trimmed, so blanks and tabs around them do not matter, but a number made
        // only of blanks counts as empty.
        QTest::addRow("numbers with spaces around") << u"812"_s << u" 7 "_s << u"\t202"_s << true;
        QTest::addRow("ada spaces only") << u"812"_s << u"   "_s << u"202"_s << false;
        QTest::addRow("parsel empty") << u"812"_s << u"7"_s << QString() << false;
        // The neighbourhood id must parse whole as a signed 64-bit integer, with surrounding
        // blanks and a sign allowed, so −3 passes. Letters, a decimal point, or a value too large
        // for 64 bits make the query impossible.
        QTest::addRow("id with sign and spaces") << u" +812 "_s << u"7"_s << u"202"_s << true;
        QTest::addRow("negative id") << u"-3"_s << u"7"_s << u"202"_s << true;
        QTest::addRow("empty id") << QString() << u"7"_s << u"202"_s << false;
        QTest::addRow("id with letters") << u"81a"_s << u"7"_s << u"202"_s << false;
        QTest::addRow("id with a decimal point") << u"812.0"_s << u"7"_s << u"202"_s << false;
        QTest::addRow("id beyond 64 bits")
            << u"99999999999999999999"_s << u"7"_s << u"202"_s << false;
    }

    void canQuery()
    {
        QFETCH(QString, neighbourhoodId);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        QFETCH(bool, expected);

        BlockParcelTabController tab;
        fill(tab, neighbourhoodId, ada, parsel);
        QCOMPARE(tab.canQuery(), expected);
        QCOMPARE(tab.isQueryEnabled(), expected);
        // query() is awaited even when the query is not allowed, and the count below shows that
        // such a query sends no request.
        blockingWait(tab.query());
        QCOMPARE(parcelPaths().size(), expected ? 1 : 0);
    }

    void successOpensTheDetailView()
    {
        BlockParcelTabController tab;
        fill(tab, u"812"_s, u" 7 "_s, u"202 "_s);
        QSignalSpy found(&tab, &BlockParcelTabController::parcelFound);
        QList<bool> busyStates;
        connect(&tab, &BlockParcelTabController::changed, this,
                [&] { busyStates.append(tab.isBusy()); });

        // runQuery returns at once with the tab already busy and the query button disabled; the
        // result arrives later through parcelFound.
        tab.runQuery();
        QVERIFY(tab.isBusy());
        QVERIFY(!tab.isQueryEnabled());
        QVERIFY(found.wait());
        // The request carries the trimmed numbers: " 7 " becomes 7 and "202 " becomes 202.
        QCOMPARE(parcelPaths(), QList<QByteArray>{"/parsel/812/7/202"});
        const auto record = found.first().first().value<ParcelRecord>();
        QCOMPARE(record.adaNo, u"7"_s);
        QCOMPARE(record.mahalleAd, u"Caferağa"_s);
        QTRY_VERIFY(!tab.isBusy());
        QVERIFY(!tab.hasError());
        // changed was emitted at least once while busy and finally once when idle.
        QCOMPARE(busyStates.first(), true);
        QCOMPARE(busyStates.last(), false);
        // The tab comes back as it was left.
        QCOMPARE(tab.adaText(), u" 7 "_s);
        QCOMPARE(nameOf(tab.neighbourhood()), u"Caferağa"_s);
    }

    void failureShowsTheErrorText_data()
    {
        QTest::addColumn<QString>("neighbourhoodId");
        QTest::addColumn<QString>("expected");

        QTest::addRow("daily limit")
            << QString::number(TkgmStandin::dailyLimitNeighbourhood)
            << u"TkgmApiException: Parsel sorgusu başarısız (403): Günlük TKGM sorgu limitiniz "
               "dolmuş görünüyor. Sunucu farklı IP / bir süre sonra tekrar deneyin."_s;
        QTest::addRow("no such parcel")
            << u"813"_s << u"TkgmApiException: Parsel sorgusu başarısız (404): "_s;
    }

    void failureShowsTheErrorText()
    {
        QFETCH(QString, neighbourhoodId);
        QFETCH(QString, expected);

        BlockParcelTabController tab;
        fill(tab, neighbourhoodId, u"1"_s, u"2"_s);
        QSignalSpy found(&tab, &BlockParcelTabController::parcelFound);
        blockingWait(tab.query());
        QCOMPARE(found.size(), 0);
        QVERIFY(!tab.isBusy());
        QVERIFY(tab.hasError());
        QVERIFY2(tab.errorText().startsWith(expected), qPrintable(tab.errorText()));

        // The error stays through changes and goes when the next query starts.
        tab.chooseProvince(QVariant::fromValue(unit(u"6"_s, u"Ankara"_s)));
        tab.setAdaText(u"3"_s);
        QVERIFY(tab.hasError());
        // fill clears neither the error nor anything else that is checked here; only the start of
        // runQuery does, and a successful query leaves no error behind.
        fill(tab, u"812"_s, u"7"_s, u"202"_s);
        tab.runQuery();
        QVERIFY(!tab.hasError());
        QTRY_VERIFY(!tab.isBusy());
        QVERIFY(!tab.hasError());
    }

    void outcomeAfterTheTabIsGoneIsDropped()
    {
        auto *tab = new BlockParcelTabController;
        fill(*tab, u"812"_s, u"7"_s, u"202"_s);
        QSignalSpy found(tab, &BlockParcelTabController::parcelFound);
        QSignalSpy recorded(&m_standin, &TkgmStandin::requestRecorded);
        // The query coroutine is created before the tab is deleted; it still sends its one
        // request, but its outcome must not reach the deleted tab or emit parcelFound.
        auto query = tab->query();
        delete tab;
        blockingWait(std::move(query));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(found.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBlockParcelTab)
#include "tst_blockparceltab.moc"
