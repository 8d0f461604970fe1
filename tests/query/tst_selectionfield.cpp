// The selection field's kept request and the picker's list area, against the stand-in.
#include <blockparceltabcontroller.h>
#include <selectionfieldcontroller.h>
#include <unitlistloader.h>
#include <unitlistrequest.h>
#include <unitpickercontroller.h>

#include <tkgmclient.h>
#include <tkgmstandin.h>

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

using State = UnitPickerController::ListState;

// Counts the requests m_standin recorded whose path ends with pathEnd. Because init() clears the
// record, the count covers only the running test, so a value of 1 means the list was fetched once,
// however often the field was opened.
int requestsTo(const TkgmStandin &standin, QByteArrayView pathEnd)
{
    int count = 0;
    for (const RecordedRequest &request : standin.requests()) {
        if (request.path().endsWith(pathEnd))
            ++count;
    }
    return count;
}

// Returns at once when the request has already finished or failed; otherwise it waits for its next
// stateChanged, up to QSignalSpy's default timeout. A null request fails the test. QVERIFY only
// returns from this helper, so the calling test goes on after a failure here, and its next check
// reports the state it finds.
void waitUntilSettled(UnitListRequest *request)
{
    QVERIFY(request);
    if (request->state() == UnitListRequest::State::Pending)
        QVERIFY(QSignalSpy(request, &UnitListRequest::stateChanged).wait());
}

// Lists the names the picker currently shows, in the model's row order, so that a search's
// filtering and order can be compared with one QStringList.
QStringList shownNames(UnitPickerController &picker)
{
    QStringList names;
    for (int row = 0; row < picker.rows()->rowCount(); ++row)
        names.append(picker.rows()->item(row).name);
    return names;
}

// Builds a UnitItem with only an id and a name, the rest left at its defaults, for lists and
// choices that need no server.
UnitItem unit(const QString &id, const QString &name)
{
    UnitItem item;
    item.id = id;
    item.name = name;
    return item;
}

// A field bound to one loader of a tab, following it through the tab's rebuilds as the
// screen's binding does.
struct BoundField
{
    // The field under test. The lambda in the constructor captures this, so a BoundField must stay
    // where it was built; these tests neither copy nor move one.
    SelectionFieldController field;
    // The connection ends when field or tab is destroyed, since field is its context object and
    // tab its sender.
    QMetaObject::Connection binding;

    // loader is a pointer to one of the tab's loader getters, for example provinceLoader. The
    // field gets the current loader at once and gets it again after every changed signal. A
    // rebuild replaces the tab's loaders, and a field left on the old one would keep handing out
    // its old request. The tab is captured by reference and must outlive the connection.
    BoundField(BlockParcelTabController &tab,
               UnitListLoader *(BlockParcelTabController::*loader)() const)
    {
        field.setLoader((tab.*loader)());
        binding = QObject::connect(&tab, &BlockParcelTabController::changed, &field,
                                   [this, &tab, loader] { field.setLoader((tab.*loader)()); });
    }
};

}  // namespace

// Runs against one m_standin for the whole class: initTestCase starts it once, and each test then
// shares the same listening server and client.
class TestSelectionField : public QObject
{
    Q_OBJECT

private:
    TkgmStandin m_standin;
    // Made in initTestCase after m_standin listens, because it is built from the origin and API
    // base of the listening m_standin.
    std::unique_ptr<TkgmClient> m_client;
    // Path end of the province list request, as counted by requestsTo().
    const QByteArray provinceList = "/ilListe.json"_ba;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    // Clears recorded requests and set responses, so each test counts its own requests from zero
    // and a 500 answer set by one test does not reach the next.
    void init()
    {
        m_standin.clearRequests();
        m_standin.clearResponses();
    }

    // The province list count goes 1, 2, 3 across three settled openings. Each rise comes from a
    // rebuild of the tab, never from opening the field again.
    void reopeningWithoutChangeKeepsOneRequest()
    {
        BlockParcelTabController tab;
        tab.setClient(m_client.get());
        BoundField province(tab, &BlockParcelTabController::provinceLoader);

        UnitListRequest *first = province.field.requestForOpening();
        waitUntilSettled(first);
        // Same pointer and still one recorded request: the settled request is kept and handed out
        // again rather than fetched anew.
        QCOMPARE(province.field.requestForOpening(), first);
        QCOMPARE(requestsTo(m_standin, provinceList), 1);

        // A choice rebuilds the tab, and the next opening asks again.
        tab.chooseProvince(QVariant::fromValue(first->items().first()));
        UnitListRequest *second = province.field.requestForOpening();
        // A different object shows the field followed the rebuild onto a new loader; the count of
        // 2 then shows the new loader fetched.
        QVERIFY(second != first);
        waitUntilSettled(second);
        QCOMPARE(requestsTo(m_standin, provinceList), 2);

        // So does a keystroke in a number field.
        tab.setAdaText(u"7"_s);
        waitUntilSettled(province.field.requestForOpening());
        // A third fetch, although the province itself did not change: any rebuild of the tab drops
        // the kept request.
        QCOMPARE(requestsTo(m_standin, provinceList), 3);
    }

    void failedRequestIsKeptLikeALoadedOne()
    {
        // A 500 with an HTML body on the province list path. The picker's error text must then
        // start with the exception's name and the status, whatever follows.
        m_standin.setResponse("/app/modules/administrativeQuery/data/ilListe.json",
                              {500, "<html><body>Hata</body></html>", "text/html"});
        BlockParcelTabController tab;
        tab.setClient(m_client.get());
        BoundField province(tab, &BlockParcelTabController::provinceLoader);

        UnitPickerController picker;
        picker.setRequest(province.field.requestForOpening());
        waitUntilSettled(picker.request());
        QCOMPARE(picker.listState(), State::Failed);
        QVERIFY2(picker.errorText().startsWith(u"TkgmApiException: 500: "_s),
                 qPrintable(picker.errorText()));

        // With the set 500 cleared, the server would now answer normally. Yet the next opening
        // returns the failed request and the count stays at 1, because opening does not retry a
        // failure.
        m_standin.clearResponses();
        QCOMPARE(province.field.requestForOpening(), picker.request());
        QCOMPARE(requestsTo(m_standin, provinceList), 1);

        // "Tekrar dene" asks again and keeps the new request for the next opening.
        UnitListRequest *retried = province.field.retryRequest();
        // retryRequest gives a new object rather than reusing the failed one, and the picker is
        // pointed at it explicitly.
        QVERIFY(retried != picker.request());
        picker.setRequest(retried);
        waitUntilSettled(retried);
        QCOMPARE(picker.listState(), State::Rows);
        // The retried request replaces the failed one as the kept request, so the next opening
        // gets it without a third fetch.
        QCOMPARE(province.field.requestForOpening(), retried);
        QCOMPARE(requestsTo(m_standin, provinceList), 2);

        // A disabled field does not retry: retryRequest gives nullptr and the count stays at 2.
        province.field.setEnabled(false);
        QCOMPARE(province.field.retryRequest(), nullptr);
        QCOMPARE(requestsTo(m_standin, provinceList), 2);
    }

    void closedFieldsDoNotOpen()
    {
        BlockParcelTabController tab;
        tab.setClient(m_client.get());
        BoundField district(tab, &BlockParcelTabController::districtLoader);
        // Before any province is chosen, the district field cannot open, and requestForOpening
        // gives nullptr rather than a request.
        QVERIFY(!district.field.canOpen());
        QCOMPARE(district.field.requestForOpening(), nullptr);

        // The province is a unit built with unit(), not taken from a fetched list, so choosing it
        // sends nothing.
        tab.chooseProvince(QVariant::fromValue(unit(u"6"_s, u"Ankara"_s)));
        QVERIFY(district.field.canOpen());
        // canOpen became true with the province, but setEnabled(false) still makes the opening
        // give nullptr. The zero count covers the whole test, so neither the choice nor any
        // opening reached the network.
        district.field.setEnabled(false);
        QCOMPARE(district.field.requestForOpening(), nullptr);
        QCOMPARE(m_standin.requests().size(), 0);
    }

    void requestOutlivesTheFieldWhileShown()
    {
        // A QPointer turns null when the request is deleted, which is how the end of the test sees
        // that releasing the picker's hold frees it.
        QPointer<UnitListRequest> request;
        UnitPickerController picker;
        {
            BlockParcelTabController tab;
            tab.setClient(m_client.get());
            BoundField province(tab, &BlockParcelTabController::provinceLoader);
            request = province.field.requestForOpening();
            // The tab, its loaders and the field are destroyed at the end of this block while the
            // request is still pending; only the picker still refers to it.
            picker.setRequest(request);
        }
        // The sheet was opened before the list arrived; it still shows it.
        waitUntilSettled(request);
        QCOMPARE(picker.listState(), State::Rows);
        // Releasing the last holder lets the request go. QTRY_VERIFY keeps the event loop turning,
        // so a deletion that happens after this call is still seen.
        picker.setRequest(nullptr);
        QTRY_VERIFY(request.isNull());
    }

    // Each row holds the search text, the names expected in shown order, and the list state. The
    // full list keeps the order in which the list arrived, which puts Çorum and Şanlıurfa after
    // Zonguldak, so filtering is seen never to reorder.
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<State>("state");

        const QStringList all = {u"Adana"_s, u"Ankara"_s,    u"İstanbul"_s, u"İzmir"_s,
                                 u"Muğla"_s, u"Zonguldak"_s, u"Çorum"_s,    u"Şanlıurfa"_s};
        // An empty or blank search shows everything: spaces around the text are dropped before
        // matching.
        QTest::addRow("empty") << QString() << all << State::Rows;
        QTest::addRow("spaces only") << u"   "_s << all << State::Rows;
        QTest::addRow("letters inside a name")
            << u"ngu"_s << QStringList{u"Zonguldak"_s} << State::Rows;
        QTest::addRow("any letter case, spaces around")
            << u"  ANK "_s << QStringList{u"Ankara"_s} << State::Rows;
        QTest::addRow("small i finds capital dotted İ")
            << u"is"_s << QStringList{u"İstanbul"_s} << State::Rows;
        QTest::addRow("dotless ı typed finds ı")
            << u"ıu"_s << QStringList{u"Şanlıurfa"_s} << State::Rows;
        QTest::addRow("dotless ı typed finds capital dotted İ")
            << u"ıst"_s << QStringList{u"İstanbul"_s} << State::Rows;
        QTest::addRow("capital I finds ı")
            << u"LIU"_s << QStringList{u"Şanlıurfa"_s} << State::Rows;
        // One letter that matches three names: they come out in list order, İstanbul before İzmir
        // before Şanlıurfa.
        QTest::addRow("small i finds every i, dotted or not, in list order")
            << u"i"_s << QStringList{u"İstanbul"_s, u"İzmir"_s, u"Şanlıurfa"_s} << State::Rows;
        QTest::addRow("without Turkish letters")
            << u"sanli"_s << QStringList{u"Şanlıurfa"_s} << State::Rows;
        QTest::addRow("c finds Ç") << u"c"_s << QStringList{u"Çorum"_s} << State::Rows;
        QTest::addRow("g finds ğ") << u"ugl"_s << QStringList{u"Muğla"_s} << State::Rows;
        // A list that is not empty but has no match gives NoMatch, which is kept apart from Empty
        // for a list that came with no rows.
        QTest::addRow("no match") << u"xyz"_s << QStringList() << State::NoMatch;
    }

    // Each data row fetches the province list through a real loader and field, so the search runs
    // over what m_standin serves.
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QFETCH(State, state);

        UnitListLoader loader([this] { return m_client->listProvinces(); });
        SelectionFieldController field;
        field.setLoader(&loader);
        UnitPickerController picker;
        picker.setRequest(field.requestForOpening());
        // Loading right after setRequest: the request has not settled yet, and the picker reports
        // that before any wait.
        QCOMPARE(picker.listState(), State::Loading);
        waitUntilSettled(picker.request());

        // The search is applied to the settled list, and the state and shown names follow at once,
        // without waiting.
        picker.setSearchText(search);
        QCOMPARE(picker.listState(), state);
        QCOMPARE(shownNames(picker), shown);
    }

    // Address register lists come in capitals: what a user types in small letters, with or
    // without Turkish letters, finds them, and the names are shown as they came.
    void turkishISearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");

        QTest::addRow("small ı finds capital I")
            << u"kızılay"_s << QStringList{u"KIZILAY"_s, u"Kızılay"_s};
        QTest::addRow("inside a name") << u"zilay"_s << QStringList{u"KIZILAY"_s, u"Kızılay"_s};
        QTest::addRow("capitals find small ı")
            << u"KIZIL"_s << QStringList{u"KIZILAY"_s, u"Kızılay"_s};
        QTest::addRow("small i finds capital I and İ")
            << u"istiklal ışık"_s << QStringList{u"İSTİKLAL IŞIK SOKAĞI"_s};
        QTest::addRow("other letters keep their case pairs")
            << u"soka"_s << QStringList{u"İSTİKLAL IŞIK SOKAĞI"_s};
        QTest::addRow("s finds ş, g finds ğ")
            << u"isik sokagi"_s << QStringList{u"İSTİKLAL IŞIK SOKAĞI"_s};
        QTest::addRow("no match") << u"isiklar"_s << QStringList();
    }

    // The loader's coroutine returns list at once, so no network request is made. Two of its names
    // differ only in case and the letter I, and all three come back as written.
    void turkishISearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);

        const QList<UnitItem> list = {unit(u"1"_s, u"İSTİKLAL IŞIK SOKAĞI"_s),
                                      unit(u"2"_s, u"KIZILAY"_s), unit(u"3"_s, u"Kızılay"_s)};
        UnitListLoader loader([list]() -> QCoro::Task<QList<UnitItem>> { co_return list; });
        SelectionFieldController field;
        field.setLoader(&loader);
        UnitPickerController picker;
        picker.setRequest(field.requestForOpening());
        waitUntilSettled(picker.request());

        picker.setSearchText(search);
        QCOMPARE(shownNames(picker), shown);
        // No shown names means NoMatch here, because the list itself is never empty.
        QCOMPARE(picker.listState(), shown.isEmpty() ? State::NoMatch : State::Rows);
    }

    void emptyList()
    {
        // A MAKS neighbourhood without streets answers an empty collection.
        UnitListLoader loader(
            [this] { return m_client->listStreets(u"{881E0586-BE4A-52C0-9E70-7B607CC5AEFD}"_s); });
        SelectionFieldController field;
        field.setLoader(&loader);
        UnitPickerController picker;
        picker.setRequest(field.requestForOpening());
        waitUntilSettled(picker.request());
        // A list that arrived with no items is Empty, not NoMatch.
        QCOMPARE(picker.listState(), State::Empty);
        picker.setSearchText(u"a"_s);
        // Searching an empty list keeps Empty instead of turning it into NoMatch.
        QCOMPARE(picker.listState(), State::Empty);
    }

    // The picker marks the current value by its id, not by its place. setSelectedId is called
    // before the rows exist and is matched once the list arrives.
    void currentValueIsMarkedById()
    {
        BlockParcelTabController tab;
        tab.setClient(m_client.get());
        BoundField province(tab, &BlockParcelTabController::provinceLoader);
        UnitListRequest *first = province.field.requestForOpening();
        waitUntilSettled(first);
        // Choosing rebuilds the tab, so the request handed to the picker below is a fresh fetch
        // rather than the one already settled.
        tab.chooseProvince(QVariant::fromValue(first->items().at(3)));

        UnitPickerController picker;
        picker.setSelectedId(QVariant(u"35"_s));
        picker.setRequest(province.field.requestForOpening());
        waitUntilSettled(picker.request());
        // Row 3 in the served order is İzmir: Adana 0, Ankara 1, İstanbul 2, İzmir 3.
        QCOMPARE(picker.selectedRow(), 3);
        const QModelIndex izmir = picker.rows()->index(3);
        QCOMPARE(izmir.data(UnitListModel::NameRole).toString(), u"İzmir"_s);
        QVERIFY(izmir.data(UnitListModel::SelectedRole).toBool());
        QVERIFY(!picker.rows()->index(2).data(UnitListModel::SelectedRole).toBool());

        // The search "an" leaves İzmir out of the shown rows, so no shown row is selected and
        // selectedRow is -1, although the id is still set.
        picker.setSearchText(u"an"_s);
        QCOMPARE(picker.selectedRow(), -1);
        // With the id cleared, showing every row again still selects nothing.
        picker.setSelectedId(QVariant());
        picker.setSearchText(QString());
        QCOMPARE(picker.selectedRow(), -1);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed; the signal waits above rely on
// its event loop.
QTEST_GUILESS_MAIN(TestSelectionField)
#include "tst_selectionfield.moc"
