// Scenes of the account screens: the login screen idle, refused, busy, after the session
// ended on the server, the forgotten-password help, and the account menu of the native app bar.
#include "accountscenes.h"

#include <serverfixture.h>
#include <sessioncontroller.h>

#include <QCoro/QCoroTimer>
#include <QTest>

namespace {

// Each character goes as a key click carrying Qt::Key_unknown plus the character as text, so the
// field receives it through the text, including letters such as ş or ı.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Each field is clicked to give it focus before its text is typed.
QCoro::Task<> fillIn(SceneContext &scene, QString username, QString password)
{
    scene.click(scene.item(QStringLiteral("usernameField")));
    typeText(scene.root, username);
    scene.click(scene.item(QStringLiteral("passwordField")));
    typeText(scene.root, password);
    co_await scene.settle(100);
}

}  // namespace

// A missing key reads as nullopt.
QCoro::Task<std::optional<QString>> SceneSecureStore::read(QString key)
{
    const auto found = m_entries.constFind(key);
    co_return found == m_entries.cend() ? std::nullopt : std::optional<QString>(*found);
}

// While held, the write counts itself as waiting and polls every 10 ms. The value is stored only
// once the hold is lifted, so the sign-in awaiting this write stays in progress.
QCoro::Task<> SceneSecureStore::write(QString key, QString value)
{
    ++m_waiting;
    while (m_held) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    --m_waiting;
    m_entries.insert(key, value);
}

QCoro::Task<> SceneSecureStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

// Clears the hold, waits until every waiting write has resumed, then allows 100 ms more for each
// sign-in to run on past its write.
QCoro::Task<> SceneSecureStore::release()
{
    m_held = false;
    // The sign-in that waited goes on from its write to its end; give it the time to.
    while (m_waiting > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
}

// The store is released first, so a write held by an earlier busy scene finishes, and a sign-in
// made here cannot be held.
QCoro::Task<> prepareSession(SessionController &session, SceneSecureStore &store, bool signedIn)
{
    co_await store.release();
    if (!signedIn) {
        // Every login scene starts without a remembered name.
        co_await store.remove(SessionController::rememberedUsernameKey);
    }
    // Signs in or out only when the session's state differs from what is needed; the login result
    // is not used.
    if (signedIn && !session.isSignedIn()) {
        const AuthResult result =
            co_await session.login(QStringLiteral("admin"), QStringLiteral("kumru"), false);
        Q_UNUSED(result)
    } else if (!signedIn && session.isSignedIn()) {
        co_await session.logout();
    }
}

QList<Scene> accountScenes(SceneSecureStore *store, SessionController *session,
                           ServerFixture *server)
{
    return {
        {QStringLiteral("login"), [](SceneContext &) -> QCoro::Task<> { co_return; }, false},
        // Signed in, then the administrator ends the session: the renewal is refused.
        {QStringLiteral("login-session-ended"),
         [session, server](SceneContext &scene) -> QCoro::Task<> {
             // The query screen shows the session is signed in. A renewal is attempted only when
             // the server ended the admin's sessions, and the refused renewal is what brings up
             // the login error text.
             co_await scene.waitFor(QStringLiteral("nativeQueryScreen"));
             if (server->revokeSessions(QStringLiteral("admin"))) {
                 const bool renewed = co_await session->refresh();
                 Q_UNUSED(renewed)
             }
             co_await scene.waitFor(QStringLiteral("loginErrorText"));
             co_await scene.settle(400);
         }},
        {QStringLiteral("login-error"),
         [](SceneContext &scene) -> QCoro::Task<> {
             co_await fillIn(scene, QStringLiteral("admin"), QStringLiteral("yanlış-şifre"));
             scene.click(scene.item(QStringLiteral("signInButton")));
             co_await scene.waitFor(QStringLiteral("loginErrorText"));
             // Polls up to 100 times, 50 ms apart (about five seconds), until the error box is
             // visible.
             for (int i = 0; i < 100 && !scene.item(QStringLiteral("loginErrorBox"))->isVisible();
                  ++i)
                 co_await scene.settle(50);
         },
         false},
        {QStringLiteral("login-validation"),
         [](SceneContext &scene) -> QCoro::Task<> {
             // Pressing sign in with both fields empty shows the form's own checks.
             scene.click(scene.item(QStringLiteral("signInButton")));
             co_await scene.settle(100);
         },
         false},
        {QStringLiteral("login-busy"),
         [store](SceneContext &scene) -> QCoro::Task<> {
             co_await fillIn(scene, QStringLiteral("admin"), QStringLiteral("kumru"));
             // The answer arrives at once; holding the token's write keeps the attempt running.
             store->hold();
             scene.click(scene.item(QStringLiteral("signInButton")));
             co_await scene.settle(500);
         },
         false},
        {QStringLiteral("forgot-password"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.click(scene.item(QStringLiteral("forgotPasswordButton")));
             co_await scene.settle(400);
         },
         false},
        {QStringLiteral("account-menu"),
         [](SceneContext &scene) -> QCoro::Task<> {
             scene.click(scene.item(QStringLiteral("accountMenuButton")));
             co_await scene.settle(400);
         }},
    };
}
