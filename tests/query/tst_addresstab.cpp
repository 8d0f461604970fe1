// The address tab's five-level cascade and the selected-address card's texts.
#include <addresstabcontroller.h>
#include <unitlistloader.h>
#include <unitlistrequest.h>

#include <tkgmclient.h>
#include <tkgmstandin.h>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Level = AddressTabController::Level;

// Points is optional so that a test can tell a door number with no geometry from one with an empty
// geometry.
UnitItem unit(const QString &id, const QString &name,
              std::optional<QList<QPointF>> points = std::nullopt)
{
    UnitItem item;
    item.id = id;
    item.name = name;
    item.points = std::move(points);
    return item;
}

// A null loader, meaning the level is not yet available, yields no items. The request is owned
// here, and if it is still pending the function waits for one stateChanged before reading its
// items.
QList<UnitItem> load(UnitListLoader *loader)
{
    if (!loader)
        return {};
    std::unique_ptr<UnitListRequest> request(loader->load());
    if (request->state() == UnitListRequest::State::Pending)
        QSignalSpy(request.get(), &UnitListRequest::stateChanged).wait();
    return request->items();
}

// Returns a default item with an empty id when no name matches; walk turns that into a failure
// that names the missing entry.
UnitItem named(const QList<UnitItem> &items, const QString &name)
{
    for (const UnitItem &item : items) {
        if (item.name == name)
            return item;
    }
    return {};
}

}  // namespace

class TestAddressTab : public QObject
{
    Q_OBJECT

private:
    TkgmStandin m_standin;
    std::unique_ptr<TkgmClient> m_client;

    // Walks the register of the stand-in down to a door number, choosing by name.
    void walk(AddressTabController &tab, const QStringList &names)
    {
        // Position i in names is taken as Level(i), so names must run from province down to door
        // number; each level's loader exists only after the level above has been chosen.
        for (qsizetype level = 0; level < names.size(); ++level) {
            const auto l = Level(level);
            const UnitItem item = named(load(tab.loader(l)), names.at(level));
            QVERIFY2(!item.id.isEmpty(), qPrintable(names.at(level)));
            tab.choose(l, QVariant::fromValue(item));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    void walkToADoorNumber()
    {
        AddressTabController tab;
        tab.setClient(m_client.get());
        QVERIFY(tab.provinceLoader());
        QVERIFY(!tab.districtLoader());
        QVERIFY(!tab.isAddressComplete());

        walk(tab, {u"ANKARA"_s, u"ÇANKAYA"_s, u"KIZILAY"_s, u"ATATÜRK BULVARI"_s, u"12A"_s});
        QVERIFY(tab.isAddressComplete());
        // Lines for province / district, neighbourhood, then street with the door number after
        // "No:".
        QCOMPARE(tab.addressText(), u"ANKARA / ÇANKAYA\nKIZILAY\nATATÜRK BULVARI, No: 12A"_s);
        // The register's Point at longitude 32.8541, latitude 39.9208.
        QCOMPARE(tab.coordinateText(), u"39.920800, 32.854100"_s);

        // Another district empties everything below it and brings the hint back.
        tab.choose(
            Level::District,
            QVariant::fromValue(unit(u"{DE9D8917-3017-5A34-B58C-568DAB155006}"_s, u"KEÇİÖREN"_s)));
        QVERIFY(!tab.isAddressComplete());
        QVERIFY(tab.province().isValid());
        QVERIFY(tab.district().isValid());
        for (Level below : {Level::Neighbourhood, Level::Street, Level::DoorNumber})
            QVERIFY(!tab.value(below).isValid());
        // Only the level directly below the new district gets a loader; the deeper levels stay
        // without one until something is chosen.
        QVERIFY(tab.neighbourhoodLoader());
        QVERIFY(!tab.streetLoader());
        QVERIFY(!tab.doorNumberLoader());
    }

    void choosingTheSameValueAgainClearsBelow()
    {
        AddressTabController tab;
        tab.setClient(m_client.get());
        walk(tab, {u"ANKARA"_s, u"ÇANKAYA"_s, u"KIZILAY"_s});
        QSignalSpy changed(&tab, &AddressTabController::changed);
        // Choosing the district it already holds still emits changed exactly once and still clears
        // the neighbourhood.
        tab.choose(Level::District, tab.district());
        QCOMPARE(changed.size(), 1);
        QVERIFY(tab.district().isValid());
        QVERIFY(!tab.neighbourhood().isValid());
    }

    void levelsBelowAnEmptyOneCannotBeChosen()
    {
        AddressTabController tab;
        // With no province chosen, a street choice is ignored.
        tab.choose(Level::Street, QVariant::fromValue(unit(u"1"_s, u"X"_s)));
        QVERIFY(!tab.street().isValid());
    }

    void coordinates_data()
    {
        QTest::addColumn<std::optional<QList<QPointF>>>("points");
        QTest::addColumn<QString>("expected");

        using Points = std::optional<QList<QPointF>>;
        QTest::addRow("point") << Points({{32.8541, 39.9208}}) << u"39.920800, 32.854100"_s;
        // The closing vertex counts again: 8 / 5, not 8 / 4.
        QTest::addRow("closed ring")
            << Points({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}) << u"1.600000, 1.600000"_s;
        QTest::addRow("no geometry") << Points() << u"koordinat yok"_s;
        QTest::addRow("empty geometry") << Points(QList<QPointF>()) << u"koordinat yok"_s;
    }

    void coordinates()
    {
        QFETCH(std::optional<QList<QPointF>>, points);
        QFETCH(QString, expected);

        // No client is set; the choices alone fill every level, and only the door number carries
        // the points.
        AddressTabController tab;
        tab.choose(Level::Province, QVariant::fromValue(unit(u"1"_s, u"A"_s)));
        tab.choose(Level::District, QVariant::fromValue(unit(u"2"_s, u"B"_s)));
        tab.choose(Level::Neighbourhood, QVariant::fromValue(unit(u"3"_s, u"C"_s)));
        tab.choose(Level::Street, QVariant::fromValue(unit(u"4"_s, u"D"_s)));
        tab.choose(Level::DoorNumber, QVariant::fromValue(unit(u"5"_s, u"6"_s, points)));
        QCOMPARE(tab.coordinateText(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAddressTab)
#include "tst_addresstab.moc"
