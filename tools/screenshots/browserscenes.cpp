// Scenes of browser mode: the stand-in's web page, a parcel queried there, the menu, each
// row the status strip can show, a download under way and the result sheet after it, also
// when browser mode was left before the download ended.
#include "scenes.h"
#include "scenesavedialog.h"

#include <appstatus.h>

#include <QQuickItem>

namespace {

// Turns browser mode on and returns the browser screen's controller once its page is ready, or
// null if no browserScreen object turns up. It first clears SceneSaveDialog::holding, a static
// flag that a scene such as browser-download leaves set, so that a held save step cannot carry
// into this scene. The page is polled every 50 ms, at most 200 times (about 10 s). If the page
// never gets ready, the scene still goes on and the controller is still returned.
QCoro::Task<QObject *> openBrowserMode(SceneContext &scene)
{
    SceneSaveDialog::holding = false;
    scene.root->setProperty("browserMode", true);
    QObject *screen = co_await scene.waitFor(QStringLiteral("browserScreen"));
    // With no screen the controller is null, which skips the wait below and makes waitForStatus
    // return at once for callers.
    QObject *controller = screen ? screen->property("controller").value<QObject *>() : nullptr;
    // Until the stand-in's page has loaded.
    for (int attempt = 0; controller && attempt < 200; ++attempt) {
        const auto status = controller->property("status").value<AppStatus>();
        if (status == AppStatus::pageReady())
            break;
        co_await scene.settle(50);
    }
    // The ready status can arrive before the page has drawn, so a short pause follows.
    co_await scene.settle(300);
    co_return controller;
}

// Sends the script through the web view's runJavaScript slot, called by name, and awaits no
// result. If there is no webView object it does nothing.
void runScript(SceneContext &scene, const QString &script)
{
    if (QObject *view = scene.object(QStringLiteral("webView")))
        QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script));
}

// Picks Ankara / Çankaya / Kızılay, types 1895 / 12 and queries, as a user would.
QCoro::Task<> queryOnPage(SceneContext &scene, QString route = QStringLiteral("baglanti"))
{
    // choose() polls every 30 ms until a select is enabled and holds the wanted option, because
    // each select only fills after the change event of the one before it. The route is placed into
    // the 'yol' field through %1. The function is async and has no timeout, so runJavaScript
    // returns long before the click on 'sorgula' happens.
    runScript(scene, QStringLiteral(R"js(
        (async function () {
            const until = (test) => new Promise((done) => {
                const timer = setInterval(() => { if (test()) { clearInterval(timer); done(); } }, 30);
            });
            const choose = async (id, value) => {
                const field = document.getElementById(id);
                await until(() => !field.disabled && [...field.options].some((o) => o.value === value));
                field.value = value;
                field.dispatchEvent(new Event('change'));
            };
            await choose('il', '6');
            await choose('ilce', '1231');
            await choose('mahalle', '123992');
            document.getElementById('ada').value = '1895';
            document.getElementById('parsel').value = '12';
            document.getElementById('yol').value = '%1';
            document.getElementById('sorgula').click();
        })();
    )js")
                         .arg(route));
    // Nothing here observes the end of the page script, so a fixed 1.5 s covers the field waits
    // and the query.
    co_await scene.settle(1500);
}

// Compares only the kind, not the message. After 200 tries of 50 ms (about 10 s), or with a null
// controller, it returns quietly, and the scene is captured in whatever state it has reached.
QCoro::Task<> waitForStatus(SceneContext &scene, QObject *controller, AppStatusKind::Kind kind)
{
    for (int attempt = 0; controller && attempt < 200; ++attempt) {
        if (controller->property("status").value<AppStatus>().kind == kind)
            co_return;
        co_await scene.settle(50);
    }
}

// The status strip as it shows one row, whatever browser mode is doing.
Scene statusScene(const QString &name, const AppStatus &status)
{
    // Builds a scene named after the row, e.g. "ready" gives "browser-status-ready". The status is
    // captured by value because the lambda runs later, when the scene is rendered. The kind (as
    // int) and the message are written straight onto the strip item, past the controller, so the
    // row shows whatever the page does.
    return {QStringLiteral("browser-status-") + name,
            [status](SceneContext &scene) -> QCoro::Task<> {
                co_await openBrowserMode(scene);
                if (QQuickItem *strip = scene.item(QStringLiteral("statusStrip"))) {
                    strip->setProperty("kind", int(status.kind));
                    strip->setProperty("message", status.message);
                }
                co_await scene.settle(200);
            }};
}

// Shared by the downloading row and the error row below, so both show the same address.
const QString sampleUrl =
    QStringLiteral("http://localhost:8181/web/indir?mahalleId=123992&ada=1895&parsel=12&bicim=dxf");

}  // namespace

QList<Scene> browserScenes()
{
    return {
        {QStringLiteral("browser"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openBrowserMode(scene);
         }},
        {QStringLiteral("browser-result"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openBrowserMode(scene);
             co_await queryOnPage(scene);
         }},
        {QStringLiteral("browser-menu"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openBrowserMode(scene);
             scene.click(scene.item(QStringLiteral("overflowMenuButton")));
             co_await scene.settle(400);
         }},
        // A real download, held in its save step: the strip says the file is being fetched.
        {QStringLiteral("browser-download"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // The controller is kept so the scene can wait for it to report Downloading.
             QObject *controller = co_await openBrowserMode(scene);
             co_await queryOnPage(scene);
             // Set after the query and before the click, so the save step holds and the status
             // stays at Downloading while the window is captured.
             SceneSaveDialog::holding = true;
             runScript(scene, QStringLiteral("document.querySelector('[data-bicim=dxf]').click()"));
             co_await waitForStatus(scene, controller, AppStatusKind::Downloading);
             co_await scene.settle(600);
         }},
        {QStringLiteral("browser-sheet"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await openBrowserMode(scene);
             // Here "blob" goes into the page's yol field instead of the default "baglanti".
             co_await queryOnPage(scene, QStringLiteral("blob"));
             runScript(scene, QStringLiteral("document.querySelector('[data-bicim=dxf]').click()"));
             // holding is still false, as openBrowserMode cleared it, so the save completes and
             // the result sheet can open. The scene waits up to 10 s for that.
             co_await scene.waitForOpened(QStringLiteral("repairResultSheet"), 10000);
             co_await scene.settle(800);
         }},
        // Browser mode left while a download's save dialog was open: its sheet comes on the
        // native screen.
        {QStringLiteral("browser-left-download"),
         [](SceneContext &scene) -> QCoro::Task<> {
             QObject *controller = co_await openBrowserMode(scene);
             co_await queryOnPage(scene, QStringLiteral("blob"));
             SceneSaveDialog::holding = true;
             runScript(scene, QStringLiteral("document.querySelector('[data-bicim=dxf]').click()"));
             co_await waitForStatus(scene, controller, AppStatusKind::Downloading);
             co_await scene.settle(300);
             // Browser mode is left while the save is still held. It is released only after
             // nativeQueryScreen exists, so the download ends with the native screen already
             // shown.
             scene.root->setProperty("browserMode", false);
             co_await scene.waitFor(QStringLiteral("nativeQueryScreen"));
             SceneSaveDialog::holding = false;
             co_await scene.waitForOpened(QStringLiteral("repairResultSheet"), 10000);
             co_await scene.settle(800);
         }},
        // A download the server refuses: the error row and the snack bar.
        {QStringLiteral("browser-download-error"),
         [](SceneContext &scene) -> QCoro::Task<> {
             QObject *controller = co_await openBrowserMode(scene);
             // Calls the page's download function directly, without a query first, asking for
             // bicim=dwg under a .dxf file name, then waits for the Error status.
             runScript(scene, QStringLiteral("download('/web/indir?bicim=dwg', 'parsel.dxf')"));
             co_await waitForStatus(scene, controller, AppStatusKind::Error);
             co_await scene.settle(400);
         }},
        statusScene(QStringLiteral("ready"), AppStatus::ready()),
        statusScene(QStringLiteral("loading"),
                    AppStatus::loading(QStringLiteral("http://localhost:8181/"))),
        statusScene(QStringLiteral("page-ready"), AppStatus::pageReady()),
        statusScene(QStringLiteral("page-error"),
                    AppStatus::pageFailed(QStringLiteral("net::ERR_NAME_NOT_RESOLVED"))),
        statusScene(QStringLiteral("downloading"), AppStatus::downloading(sampleUrl)),
        statusScene(QStringLiteral("fetching"), AppStatus::fetching()),
        statusScene(QStringLiteral("saved-dxf"),
                    AppStatus::saved(QStringLiteral("TKGM_123992_1895_12.dxf"))),
        statusScene(QStringLiteral("saved"),
                    AppStatus::saved(QStringLiteral("TKGM_123992_1895_12.pdf"))),
        statusScene(
            QStringLiteral("download-error"),
            AppStatus::downloadFailed(
                QStringLiteral("HttpException: Sunucu hata kodu döndürdü: 404 — ") + sampleUrl)),
    };
}
