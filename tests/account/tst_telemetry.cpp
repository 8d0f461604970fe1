// Usage reports from the block/parcel tab and the parcel detail view, as a real zemvista-server
// stored them, with the land registry's stand-in behind the queries and downloads.

#include <awaittask.h>
#include <backendclient.h>
#include <blockparceltabcontroller.h>
#include <foldersavedialog.h>
#include <memorysecurestore.h>
#include <parceldetailcontroller.h>
#include <recordinghttpserver.h>
#include <serverfixture.h>
#include <sessioncontroller.h>
#include <telemetry.h>
#include <tkgmstandin.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds the list entry that the tab's choose methods take wrapped in a QVariant.
UnitItem unit(const QString &id, const QString &name)
{
    UnitItem item;
    item.id = id;
    item.name = name;
    return item;
}

// The last row of a table of the server's database, column by column; null stays null.
QVariantMap lastRow(const QString &databaseFile, const QString &table)
{
    // A named connection keeps this check apart from any default connection. It is removed once
    // the check is done.
    const QString connection = u"telemetry-check"_s;
    QVariantMap row;
    {
        // The inner block destroys the database and query objects before removeDatabase, which
        // expects that no object still uses the connection.
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        database.setDatabaseName(databaseFile);
        // Opened read-only, so the check cannot change the server's data.
        database.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (database.open()) {
            QSqlQuery query(database);
            // The highest id is taken as the last stored row. The table name is spliced in
            // unquoted, so callers pass only fixed names.
            if (query.exec(u"SELECT * FROM %1 ORDER BY id DESC LIMIT 1"_s.arg(table)) &&
                query.next()) {
                // Copies every column by name. SQL NULL stays a null QVariant, which the tests use
                // to tell null from zero or empty.
                for (int i = 0; i < query.record().count(); ++i)
                    row.insert(query.record().fieldName(i), query.value(i));
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // Returns an empty map if the file does not open, the query fails or the table has no rows.
    return row;
}

}  // namespace

// The registry server listens once for all tests. A backend and a signed-in session are rebuilt
// for each test function.
class TestTelemetry : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    // Built in initTestCase once the registry server listens, since it needs that server's origin
    // and API base.
    std::unique_ptr<TkgmClient> m_tkgm;
    QNetworkAccessManager m_network;
    QTemporaryDir m_downloads;
    // Declared after m_downloads, whose path it uses. Member order matters for the dialog and
    // m_fileOutput.
    FolderSaveDialog m_saveDialog{m_downloads.path()};
    // Both standard-folder lookups return the temporary directory, so downloads are written only
    // there.
    FileOutput m_fileOutput{&m_saveDialog,
                            StandardFolders{[this] { return std::optional(m_downloads.path()); },
                                            [this] {
                                                return std::optional(m_downloads.path());
                                            }}};
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<BackendClient> m_client;
    MemorySecureStore m_store;
    std::unique_ptr<SessionController> m_session;
    // Telemetry uses both the client and the session, so it is the first of the three to be
    // destroyed.
    std::unique_ptr<Telemetry> m_telemetry;

    QString databaseFile() const
    {
        // The SQLite file the server writes into its data directory, read back to see what it
        // stored.
        return QDir(m_server->dataDir()).filePath(u"zemvista-server.sqlite"_s);
    }

    // A signed-in program on the given backend (the real server unless told otherwise).
    void connectTo(const QString &origin)
    {
        // Replaces the client, the session and the telemetry, building each on the one before.
        // Tests call it again to point reports at a recording server.
        m_client = std::make_unique<BackendClient>(origin, &m_network);
        m_session = std::make_unique<SessionController>(m_client.get(), &m_store);
        m_telemetry = std::make_unique<Telemetry>(m_client.get(), m_session.get());
    }

    void fill(BlockParcelTabController &tab, const QString &neighbourhoodId, const QString &ada,
              const QString &parsel)
    {
        // Sets a fixed province and district and the given neighbourhood, block and parcel, so
        // every report carries the same place names.
        tab.setClient(m_tkgm.get());
        tab.setTelemetry(m_telemetry.get());
        tab.chooseProvince(QVariant::fromValue(unit(u"34"_s, u"İstanbul"_s)));
        tab.chooseDistrict(QVariant::fromValue(unit(u"1421"_s, u"Kadıköy"_s)));
        tab.chooseNeighbourhood(QVariant::fromValue(unit(neighbourhoodId, u"Caferağa"_s)));
        tab.setAdaText(ada);
        tab.setParselText(parsel);
    }

    std::unique_ptr<ParcelDetailController> detailView(const ParcelRecord &record)
    {
        auto view = std::make_unique<ParcelDetailController>();
        view->setClient(m_tkgm.get());
        view->setFileOutput(&m_fileOutput);
        view->setTelemetry(m_telemetry.get());
        view->setRecord(record);
        // Each repair result sheet is closed as soon as it opens.
        connect(
            view.get(), &ParcelDetailController::repairSheetRequested, view.get(),
            [view = view.get()](const QVariant &, int sheet) { view->finishRepairSheet(sheet); },
            Qt::QueuedConnection);
        return view;
    }

    ParcelRecord parcel(qint64 mahalleId, const QString &ada, const QString &parsel)
    {
        // Fetches the parcel from the registry server and waits for it.
        return blockingWait(m_tkgm->queryParcel(mahalleId, ada, parsel));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_tkgm = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    void init()
    {
        m_server = std::make_unique<ServerFixture>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        // A session with a password still to be changed may send no reports.
        QVERIFY(m_server->settleInitialPassword());
        // Every test starts with the admin signed in on the new server.
        connectTo(m_server->origin());
        QCOMPARE(blockingWait(m_session->login(u"admin"_s, u"kumru"_s, false)),
                 AuthResult::success);
    }

    void cleanup()
    {
        // Dependents are destroyed first, and the server last.
        m_telemetry.reset();
        m_session.reset();
        m_client.reset();
        m_server.reset();
    }

    void queryReport_data()
    {
        QTest::addColumn<QString>("neighbourhoodId");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        // Empty means success. Otherwise the stored message must start with this text.
        QTest::addColumn<QString>("error");  // empty for success, else the message's start

        // The spaces and tab around the block and parcel must not reach the stored report.
        QTest::addRow("parcel found") << u"812"_s << u" 7 "_s << u"202\t"_s << QString();
        // The registry server answers this neighbourhood with a 403 daily-limit refusal, per the
        // expected message.
        QTest::addRow("daily limit")
            << u"999999"_s << u"1"_s << u"2"_s
            << u"TkgmApiException: Parsel sorgusu başarısız (403): Günlük TKGM sorgu limitiniz"_s;
        QTest::addRow("no such parcel") << u"812"_s << u"1"_s << u"1"_s << u"TkgmApiException: "_s;
    }

    void queryReport()
    {
        QFETCH(QString, neighbourhoodId);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        QFETCH(QString, error);

        BlockParcelTabController tab;
        fill(tab, neighbourhoodId, ada, parsel);
        QSignalSpy found(&tab, &BlockParcelTabController::parcelFound);
        // The stored row is read right after the query finishes, with no further wait.
        blockingWait(tab.query());
        QCOMPARE(found.size(), error.isEmpty() ? 1 : 0);

        const QVariantMap row = lastRow(databaseFile(), u"query_events"_s);
        QVERIFY2(!row.isEmpty(), "the server stored no query report");
        QCOMPARE(row.value(u"query_type"_s).toString(), u"ada_parsel"_s);
        QCOMPARE(row.value(u"mahalle_id"_s).toLongLong(), neighbourhoodId.toLongLong());
        QCOMPARE(row.value(u"ada"_s).toString(), ada.trimmed());
        QCOMPARE(row.value(u"parsel"_s).toString(), parsel.trimmed());
        QCOMPARE(row.value(u"il"_s).toString(), u"İstanbul"_s);
        QCOMPARE(row.value(u"ilce"_s).toString(), u"Kadıköy"_s);
        QCOMPARE(row.value(u"mahalle"_s).toString(), u"Caferağa"_s);
        QCOMPARE(row.value(u"success"_s).toInt(), error.isEmpty() ? 1 : 0);
        // error_message is NULL only for a successful query, and otherwise equals the text the tab
        // shows.
        QCOMPARE(row.value(u"error_message"_s).isNull(), error.isEmpty());
        QVERIFY2(row.value(u"error_message"_s).toString().startsWith(error),
                 qPrintable(row.value(u"error_message"_s).toString()));
        QCOMPARE(row.value(u"error_message"_s).toString(), tab.errorText());
        QVERIFY(row.value(u"duration_ms"_s).toLongLong() >= 0);
        // The report carries the session's own device id.
        QCOMPARE(row.value(u"device_id"_s).toString(), m_session->deviceId());
    }

    void downloadReport_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("found");
        QTest::addRow("pdf") << u"pdf"_s << true;
        QTest::addRow("dxf, repaired") << u"dxf"_s << true;
        QTest::addRow("not served") << u"kml"_s << false;
    }

    void downloadReport()
    {
        QFETCH(QString, format);
        QFETCH(bool, found);

        ParcelRecord record = parcel(812, u"7"_s, u"202"_s);
        // The registry serves no file for parcel 203, so the download fails.
        if (!found)
            record.parselNo = u"203"_s;  // the registry serves no file for it
        const auto view = detailView(record);
        QSignalSpy snack(view.get(), &ParcelDetailController::snackBarRequested);
        QSignalSpy sheet(view.get(), &ParcelDetailController::repairSheetRequested);
        blockingWait(view->download(format));
        // A finished download opens one repair sheet. A failed one shows one snack bar instead.
        QCOMPARE(sheet.size(), found ? 1 : 0);
        QCOMPARE(snack.size(), found ? 0 : 1);

        const QVariantMap row = lastRow(databaseFile(), u"download_events"_s);
        QVERIFY2(!row.isEmpty(), "the server stored no download report");
        QCOMPARE(row.value(u"format"_s).toString(), format);
        QCOMPARE(row.value(u"mahalle_id"_s).toLongLong(), 812);
        QCOMPARE(row.value(u"ada"_s).toString(), u"7"_s);
        QCOMPARE(row.value(u"parsel"_s).toString(), *record.parselNo);
        QCOMPARE(row.value(u"success"_s).toInt(), found ? 1 : 0);
        QCOMPARE(row.value(u"device_id"_s).toString(), m_session->deviceId());
        QVERIFY(row.value(u"duration_ms"_s).toLongLong() >= 0);
        if (!found) {
            // Even a failed download is reported with the file name built from the neighbourhood,
            // block, parcel and format.
            QCOMPARE(row.value(u"file_name"_s).toString(), u"tkgm-parsel-812-7-203.kml"_s);
            QVERIFY(row.value(u"file_size"_s).isNull());
            QVERIFY(row.value(u"error_message"_s).toString().startsWith(u"HttpException: "_s));
            // The snack bar shows the same error text the server stored, after a fixed prefix.
            QCOMPARE(u"İndirme hatası: "_s + row.value(u"error_message"_s).toString(),
                     snack.first().first().toString());
            // dxf_fixed is stored as 0 for a failure, while the repair counts stay NULL.
            QCOMPARE(row.value(u"dxf_fixed"_s).toInt(), 0);
            QVERIFY(row.value(u"nan_fixed"_s).isNull());
            QVERIFY(row.value(u"coords_transformed"_s).isNull());
            return;
        }
        // The sheet signal's first argument carries the saved download: its offered name, bytes
        // and repair result.
        const SavedDownload saved = sheet.first().first().value<SavedDownload>();
        QCOMPARE(row.value(u"file_name"_s).toString(), saved.offeredName);
        QCOMPARE(row.value(u"file_size"_s).toLongLong(), qint64(saved.bytes.size()));
        QVERIFY(row.value(u"error_message"_s).isNull());
        // Only a dxf download is repaired, so only it stores repair counts. For other formats they
        // are NULL and dxf_fixed is 0.
        const bool repaired = format == u"dxf"_s;
        QCOMPARE(row.value(u"dxf_fixed"_s).toInt(), repaired ? 1 : 0);
        QCOMPARE(row.value(u"nan_fixed"_s).isNull(), !repaired);
        QCOMPARE(row.value(u"coords_transformed"_s).isNull(), !repaired);
        if (repaired) {
            QCOMPARE(row.value(u"nan_fixed"_s).toLongLong(), saved.repair->nanFixed);
            QCOMPARE(row.value(u"coords_transformed"_s).toLongLong(),
                     saved.repair->coordsTransformed);
            QVERIFY(saved.repair->coordsTransformed > 0);
        }
    }

    // The report as it leaves the program: every key, in order, nulls written out.
    void reportBodiesOnTheWire()
    {
        RecordingHttpServer backend;
        backend.setHandler([](const RecordedHttpRequest &) {
            // Every report is accepted with 202 and no body, so only the requests matter.
            return HttpTestResponse{202, {}, {}};
        });
        connectTo(backend.url(u""_s));
        // The token is set directly, so no sign-in request is sent to this server.
        m_client->setAccessToken(u"erişim"_s);

        // Fields left unset, the district and neighbourhood names and success among them, appear
        // in the body below as null or false.
        QueryReport query;
        query.mahalleId = 812;
        query.ada = u"7"_s;
        query.parsel = u"202"_s;
        query.provinceName = u"İstanbul"_s;
        query.errorMessage = u"TkgmApiException: Günlük sorgu limiti"_s;
        query.durationMs = 41;
        blockingWait(m_telemetry->reportQuery(query));

        DownloadReport download;
        download.format = u"pdf"_s;
        download.mahalleId = 812;
        download.ada = u"7"_s;
        download.parsel = u"202"_s;
        download.fileName = u"tkgm-parsel-812-7-202.pdf"_s;
        download.fileSize = 1234;
        download.success = true;
        download.durationMs = 900;
        blockingWait(m_telemetry->reportDownload(download));

        const QByteArray id = m_session->deviceId().toLatin1();
        QCOMPARE(backend.requests().size(), 2);
        QCOMPARE(backend.requests().at(0).target, "/api/telemetry/query");
        // The query body lists every key in a fixed order and writes the unset fields out as null.
        QCOMPARE(
            backend.requests().at(0).body,
            u"{\"queryType\":\"ada_parsel\",\"mahalleId\":812,\"ada\":\"7\",\"parsel\":\"202\","
            "\"il\":\"İstanbul\",\"ilce\":null,\"mahalle\":null,\"success\":false,"
            "\"errorMessage\":\"TkgmApiException: Günlük sorgu limiti\",\"durationMs\":41,"
            "\"deviceId\":\""_s.toUtf8() +
                id + "\"}");
        QCOMPARE(backend.requests().at(1).target, "/api/telemetry/download");
        // The download body writes dxfFixed as false and the repair counts as null when no repair
        // result is given.
        QCOMPARE(backend.requests().at(1).body,
                 "{\"format\":\"pdf\",\"mahalleId\":812,\"ada\":\"7\",\"parsel\":\"202\","
                 "\"fileName\":\"tkgm-parsel-812-7-202.pdf\",\"fileSize\":1234,\"success\":true,"
                 "\"errorMessage\":null,\"durationMs\":900,\"dxfFixed\":false,\"nanFixed\":null,"
                 "\"coordsTransformed\":null,\"deviceId\":\"" +
                     id + "\"}");
    }

    // A report that cannot be sent is dropped: the query still ends in the detail view.
    void unreachableBackendDelaysNothingForLong_data()
    {
        // silent means the backend accepts the connection but never answers. Otherwise the
        // connection is refused.
        QTest::addColumn<bool>("silent");
        QTest::addRow("backend down") << false;
        QTest::addRow("backend silent") << true;
    }

    void unreachableBackendDelaysNothingForLong()
    {
        QFETCH(bool, silent);
        // Created in both rows but used only when silent.
        RecordingHttpServer silentServer;
        silentServer.setSilent();
        QString origin = silentServer.url(u""_s);
        // The real server's origin is taken and the server stopped, so reports meet a refused
        // connection.
        if (!silent) {
            origin = m_server->origin();
            m_server->stop();
        }
        connectTo(origin);
        m_client->setAccessToken(u"erişim"_s);
        // A 500 ms transfer timeout bounds how long a report to the silent server can hang.
        m_client->setTransferTimeout(500ms);

        BlockParcelTabController tab;
        fill(tab, u"812"_s, u"7"_s, u"202"_s);
        QSignalSpy found(&tab, &BlockParcelTabController::parcelFound);
        // runQuery is not awaited, so the tab is busy right after the call.
        tab.runQuery();
        QVERIFY(tab.isBusy());
        // The parcel arrives within five seconds and no error is shown, even though its report
        // could not be sent.
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 5000);
        QVERIFY(!tab.isBusy());
        QVERIFY(!tab.hasError());
    }
};

QTEST_GUILESS_MAIN(TestTelemetry)
#include "tst_telemetry.moc"
