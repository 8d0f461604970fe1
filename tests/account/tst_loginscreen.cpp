// The login screen, the sign-in gate and the account menu as the user meets them: the
// program's root loaded as main() loads it, driven by keys, clicks and the accessibility
// interface, against a real zemvista-server on loopback.
#include "quickitems.h"
#include "services/qmlsingletons.h"
#include "theme/accessibleitems.h"

#include <accountservices.h>
#include <awaittask.h>
#include <blockingwait.h>
#include <foldersavedialog.h>
#include <recordinghttpserver.h>
#include <webenginetesting.h>

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestLoginScreen : public QObject
{
    Q_OBJECT

    TkgmClient m_tkgm{u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9/megsiswebapi.v3.1/api/"_s};
    FolderSaveDialog m_saveDialog{QDir::tempPath()};
    QNetworkAccessManager m_network;
    FileOutput m_fileOutput{&m_saveDialog};
    AnswerCache m_cache{QString()};
    std::unique_ptr<AccountServices> m_account;
    // A backend that accepts and never answers, for the tests that need a sign-in to last.
    std::unique_ptr<RecordingHttpServer> m_silent;
    std::unique_ptr<BackendClient> m_silentClient;
    MemorySecureStore m_silentStore;
    std::unique_ptr<SessionController> m_silentSession;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_root = nullptr;

    QQuickItem *item(const QString &objectName) const
    {
        return findVisibleItem(m_root->contentItem(), objectName);
    }

    QVariant property(const QString &objectName, const char *name) const
    {
        QQuickItem *found = item(objectName);
        return found ? found->property(name) : QVariant();
    }

    QObject *loginController() const
    {
        QQuickItem *screen = item(u"loginScreen"_s);
        return screen ? screen->property("controller").value<QObject *>() : nullptr;
    }

    void loadRoot()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(u"qrc:/"_s);
        m_engine->load(QUrl(u"qrc:/Zemvista/App/AppRoot.qml"_s));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_root = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_root);
        QVERIFY(QTest::qWaitForWindowExposed(m_root));
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_root, Qt::LeftButton, {}, centre.toPoint());
    }

    void key(Qt::Key key) { QTest::keyClick(m_root, key); }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_root, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    QString focusName() const
    {
        QQuickItem *focus = m_root->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    QAccessibleInterface *accessible(const QString &objectName) const
    {
        QQuickItem *found = item(objectName);
        return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
    }

    // The focus ring of a control, while it shows: the one indicator every control shares.
    static QQuickItem *ring(QQuickItem *control)
    {
        QQuickItem *found = control ? findVisibleItem(control, u"focusRing"_s) : nullptr;
        return found && found->opacity() > 0 ? found : nullptr;
    }

    // The next frame drawn: layouts settle before it, and it is what the user sees.
    [[nodiscard]] bool frameDrawn()
    {
        QSignalSpy frames(m_root, &QQuickWindow::frameSwapped);
        m_root->update();
        return frames.wait(5000);
    }

    // Types both fields from the keyboard, the way a user does: name, Enter, password.
    void typeCredentials(const QString &username, const QString &password)
    {
        QTRY_COMPARE(focusName(), u"usernameField"_s);
        type(username);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), u"passwordField"_s);
        type(password);
    }

public:
    // The root brings browser mode's web engine along.
    static void initMain() { WebEngineTesting::initialize(); }

private Q_SLOTS:
    void initTestCase()
    {
        WebEngineTesting::start();
        QQuickStyle::setStyle(u"Material"_s);
        installAccessibleItems();
        TkgmClientForeign::instance = &m_tkgm;
        AnswerCacheForeign::instance = &m_cache;
        FileOutputForeign::instance = &m_fileOutput;
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        m_account = std::make_unique<AccountServices>(&m_network);
        QVERIFY2(m_account->start(), qPrintable(m_account->errorString()));
        if (QTest::currentTestFunction() == QByteArrayView("oneAttemptAtATime")) {
            m_silent = std::make_unique<RecordingHttpServer>();
            m_silent->setSilent();
            m_silentClient = std::make_unique<BackendClient>(m_silent->url(u""_s), &m_network);
            m_silentClient->setTransferTimeout(1500ms);
            m_silentSession =
                std::make_unique<SessionController>(m_silentClient.get(), &m_silentStore);
            SessionControllerForeign::instance = m_silentSession.get();
        }
        loadRoot();
    }

    void cleanup()
    {
        m_engine.reset();
        m_root = nullptr;
        m_silentSession.reset();
        m_silentClient.reset();
        m_silent.reset();
        m_account.reset();
    }

    void signedOutStartShowsTheLoginScreen()
    {
        QVERIFY(item(u"loginScreen"_s));
        QVERIFY(!item(u"nativeQueryScreen"_s));
        QTRY_COMPARE(focusName(), u"usernameField"_s);
        QCOMPARE(property(u"loginErrorBox"_s, "visible"), QVariant());
        QCOMPARE(property(u"passwordField"_s, "echoMode").toInt(), 2 /* TextInput.Password */);
    }

    void validationRunsOnRequestAndSendsNothing_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("usernameMessage");
        QTest::addColumn<QString>("passwordMessage");
        // Requested with a click, or with Enter on the focused sign-in button.
        QTest::addColumn<bool>("byKeyboard");
        QTest::addRow("both empty")
            << QString() << QString() << u"Kullanıcı adı gerekli"_s << u"Şifre gerekli"_s << false;
        QTest::addRow("name of blanks")
            << u"   "_s << u"kumru"_s << u"Kullanıcı adı gerekli"_s << QString() << false;
        QTest::addRow("password empty")
            << u"admin"_s << QString() << QString() << u"Şifre gerekli"_s << false;
        QTest::addRow("both empty, Enter on the button")
            << QString() << QString() << u"Kullanıcı adı gerekli"_s << u"Şifre gerekli"_s << true;
    }

    void validationRunsOnRequestAndSendsNothing()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, usernameMessage);
        QFETCH(QString, passwordMessage);
        QFETCH(bool, byKeyboard);

        QSignalSpy attempts(&m_account->session(), &SessionController::stateChanged);
        typeCredentials(username, password);
        QVERIFY(!item(u"usernameFieldMessage"_s));
        if (byKeyboard) {
            item(u"signInButton"_s)->forceActiveFocus(Qt::TabFocusReason);
            key(Qt::Key_Return);
        } else {
            click(item(u"signInButton"_s));
        }
        QCOMPARE(property(u"usernameFieldMessage"_s, "text").toString(), usernameMessage);
        QCOMPARE(property(u"passwordFieldMessage"_s, "text").toString(), passwordMessage);
        QCOMPARE(loginController()->property("busy").toBool(), false);
        QTest::qWait(200);
        QCOMPARE(attempts.size(), 0);
        QVERIFY(item(u"loginScreen"_s));
    }

    void refusedSignInShowsTheBackendsMessage()
    {
        typeCredentials(u"admin"_s, u"kumru-değil"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"loginErrorBox"_s));
        QCOMPARE(property(u"loginErrorText"_s, "text").toString(),
                 u"Kullanıcı adı veya şifre hatalı."_s);
        QCOMPARE(loginController()->property("busy").toBool(), false);
        // The typed texts stay for another try.
        QCOMPARE(property(u"usernameField"_s, "text").toString(), u"admin"_s);
        QCOMPARE(property(u"passwordField"_s, "text").toString(), u"kumru-değil"_s);
    }

    // One attempt at a time: while it runs, Enter and the buttons do nothing.
    void oneAttemptAtATime()
    {
        typeCredentials(u"admin"_s, u"kumru"_s);
        key(Qt::Key_Return);
        QVERIFY(loginController()->property("busy").toBool());
        QVERIFY(item(u"signInBusyIndicator"_s));
        QVERIFY(!property(u"signInButton"_s, "enabled").toBool());
        QVERIFY(!property(u"forgotPasswordButton"_s, "enabled").toBool());
        key(Qt::Key_Return);
        click(item(u"signInButton"_s));
        QTRY_COMPARE(m_silent->requests().size(), 1);
        QTest::qWait(200);
        QCOMPARE(m_silent->requests().size(), 1);

        // The silent backend's time-out ends the attempt like a lost network.
        QTRY_VERIFY_WITH_TIMEOUT(!loginController()->property("busy").toBool(), 10000);
        QCOMPARE(property(u"loginErrorText"_s, "text").toString(),
                 SessionController::networkErrorMessage);
        QVERIFY(property(u"forgotPasswordButton"_s, "enabled").toBool());
    }

    // Signing in shows a fresh native screen on "Adres"; signing out from the account menu a
    // fresh login screen with the remembered name; and again a fresh native screen.
    void gateDiscardsTheScreenItLeaves()
    {
        QVERIFY(m_account->server().addUser(u"ilker"_s, u"parola"_s, u"user"_s, u"ilker Öz"_s));
        typeCredentials(u"ilker"_s, u"parola"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));
        QVERIFY(!item(u"loginScreen"_s));
        QCOMPARE(property(u"nativeQueryScreen"_s, "currentIndex").toInt(), 0);

        QQuickItem *tile = item(u"accountMenuButton"_s);
        QVERIFY(tile);
        QCOMPARE(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name),
                 u"ilker Öz"_s);
        QCOMPARE(property(u"accountInitial"_s, "text").toString(), u"I"_s);

        item(u"tabBar"_s)->setProperty("currentIndex", 1);
        QTRY_VERIFY(item(u"blockParcelTab"_s));
        click(tile);
        QTRY_VERIFY(item(u"logoutMenuItem"_s));
        QCOMPARE(property(u"accountMenuName"_s, "text").toString(), u"ilker Öz"_s);
        // No address: an empty line, not the user name.
        QCOMPARE(property(u"accountMenuEmail"_s, "text").toString().trimmed(), QString());
        click(item(u"logoutMenuItem"_s));

        QTRY_VERIFY(item(u"loginScreen"_s));
        QVERIFY(!item(u"nativeQueryScreen"_s));
        QTRY_COMPARE(property(u"usernameField"_s, "text").toString(), u"ilker"_s);
        QCOMPARE(property(u"passwordField"_s, "text").toString(), QString());
        QVERIFY(!item(u"loginErrorBox"_s));
        // The remembered name is in place, so the password is where typing goes on.
        QTRY_COMPARE(focusName(), u"passwordField"_s);

        type(u"parola"_s);
        key(Qt::Key_Enter);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));
        QCOMPARE(property(u"nativeQueryScreen"_s, "currentIndex").toInt(), 0);
        QVERIFY(item(u"addressTab"_s));
        QVERIFY(!item(u"blockParcelTab"_s));
    }

    // The administrator disables the user while the program runs: the next report's renewal
    // is refused, and the login screen comes at once, saying why, with the remembered name.
    void sessionEndedOnTheServerShowsWhy()
    {
        QVERIFY(m_account->server().addUser(u"ilker"_s, u"parola"_s));
        typeCredentials(u"ilker"_s, u"parola"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));

        QVERIFY(m_account->server().setActive(u"ilker"_s, false));
        QueryReport report;
        report.ada = u"7"_s;
        report.parsel = u"202"_s;
        report.mahalleId = 812;
        QVERIFY(awaitFailure(m_account->telemetry().reportQuery(report)).isEmpty());

        QTRY_VERIFY(item(u"loginScreen"_s));
        QVERIFY(!item(u"nativeQueryScreen"_s));
        QCOMPARE(property(u"loginErrorText"_s, "text").toString(),
                 u"Hesabınız devre dışı bırakıldı. Yöneticinize başvurun."_s);
        QTRY_COMPARE(property(u"usernameField"_s, "text").toString(), u"ilker"_s);
        QVERIFY(accessible(u"loginErrorBox"_s));
        QCOMPARE(accessible(u"loginErrorBox"_s)->text(QAccessible::Name),
                 u"Hesabınız devre dışı bırakıldı. Yöneticinize başvurun."_s);

        // The next attempt clears the message like any other.
        QVERIFY(m_account->server().setActive(u"ilker"_s, true));
        QTRY_COMPARE(focusName(), u"passwordField"_s);
        type(u"parola"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));
    }

    void accountMenuFromTheKeyboard()
    {
        typeCredentials(u"admin"_s, u"kumru"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));

        item(u"accountMenuButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_VERIFY(item(u"logoutMenuItem"_s));
        // Escape closes the menu and changes nothing.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(u"logoutMenuItem"_s));
        QVERIFY(m_account->session().isSignedIn());

        key(Qt::Key_Space);
        QTRY_VERIFY(item(u"logoutMenuItem"_s));
        key(Qt::Key_Down);
        QTRY_VERIFY(item(u"changePasswordMenuItem"_s)->property("highlighted").toBool());
        key(Qt::Key_Down);
        QTRY_VERIFY(item(u"logoutMenuItem"_s)->property("highlighted").toBool());
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"loginScreen"_s));
        QVERIFY(!m_account->session().isSignedIn());
    }

    void everyControlHasItsNameAndPressAction()
    {
        const QList<std::tuple<QString, QAccessible::Role, QString>> controls = {
            {u"usernameField"_s, QAccessible::EditableText, u"Kullanıcı adı"_s},
            {u"passwordVisibilityButton"_s, QAccessible::Button, u"Şifreyi göster"_s},
            {u"rememberCheckBox"_s, QAccessible::CheckBox, u"Beni hatırla"_s},
            {u"forgotPasswordButton"_s, QAccessible::Button, u"Şifremi unuttum"_s},
            {u"signInButton"_s, QAccessible::Button, u"Giriş yap"_s},
        };
        for (const auto &[name, role, text] : controls) {
            QAccessibleInterface *control = accessible(name);
            QVERIFY2(control, qPrintable(name));
            QCOMPARE(control->role(), role);
            QCOMPARE(control->text(QAccessible::Name), text);
            QVERIFY2(control->state().focusable, qPrintable(name));
        }

        // A hidden password is a password field named by its label, hidden or shown. What
        // was typed does not reach the accessibility bus while it is hidden: only the mask.
        QAccessibleInterface *password = accessible(u"passwordField"_s);
        QCOMPARE(password->role(), QAccessible::EditableText);
        QVERIFY(password->state().passwordEdit);
        QCOMPARE(password->text(QAccessible::Name), u"Şifre"_s);
        item(u"passwordField"_s)->forceActiveFocus();
        type(u"gizli"_s);
        QCOMPARE(password->text(QAccessible::Value), u"•••••"_s);
        QVERIFY(password->textInterface());
        QCOMPARE(password->textInterface()->text(0, 5), u"•••••"_s);

        const auto press = [this](const QString &name) {
            QAccessibleActionInterface *actions = accessible(name)->actionInterface();
            QVERIFY2(actions, qPrintable(name));
            actions->doAction(QAccessibleActionInterface::pressAction());
        };
        press(u"passwordVisibilityButton"_s);
        QCOMPARE(property(u"passwordField"_s, "echoMode").toInt(), 0 /* TextInput.Normal */);
        QCOMPARE(accessible(u"passwordVisibilityButton"_s)->text(QAccessible::Name),
                 u"Şifreyi gizle"_s);
        QVERIFY(!accessible(u"passwordField"_s)->state().passwordEdit);
        QCOMPARE(accessible(u"passwordField"_s)->text(QAccessible::Name), u"Şifre"_s);
        press(u"rememberCheckBox"_s);
        QCOMPARE(loginController()->property("remember").toBool(), false);

        press(u"forgotPasswordButton"_s);
        QTRY_VERIFY(item(u"forgotPasswordText"_s));
        QCOMPARE(
            property(u"forgotPasswordText"_s, "text").toString(),
            u"Şifrenizi sıfırlamak için yönetici (admin) ile iletişime geçin. Kurulumdan sonra "
            "ilk kullanılabilir yönetici hesabı “admin / kumru” bilgileriyle giriş yapabilir; "
            "şifreyi admin panelinden değiştirmeniz önerilir."_s);
        QTRY_COMPARE(focusName(), u"forgotPasswordOkButton"_s);
        key(Qt::Key_Space);
        QTRY_VERIFY(!item(u"forgotPasswordText"_s));
        QTRY_COMPARE(focusName(), u"forgotPasswordButton"_s);

        press(u"signInButton"_s);
        QCOMPARE(property(u"usernameFieldMessage"_s, "text").toString(),
                 u"Kullanıcı adı gerekli"_s);
    }

    void keyboardReachesEveryControlInOrder()
    {
        QTRY_COMPARE(focusName(), u"usernameField"_s);
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            key(Qt::Key_Tab);
            order << focusName();
        }
        QCOMPARE(order, QStringList({u"passwordField"_s, u"passwordVisibilityButton"_s,
                                     u"rememberCheckBox"_s, u"forgotPasswordButton"_s,
                                     u"signInButton"_s, u"usernameField"_s}));
    }

    void keyboardFocusIsMarkedOnEveryControl_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *name : {"passwordVisibilityButton", "rememberCheckBox",
                                 "forgotPasswordButton", "signInButton"})
            QTest::addRow("%s", name) << QString::fromLatin1(name);
    }

    void keyboardFocusIsMarkedOnEveryControl()
    {
        QFETCH(QString, control);
        QQuickItem *target = item(control);
        QVERIFY(target);
        QVERIFY(!ring(target));
        target->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY2(ring(target), "no focus ring while the keyboard is on it");
        QVERIFY(ring(target)->property("border").value<QObject *>()->property("width").toReal() >=
                2);
        item(u"usernameField"_s)->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(!ring(target));
    }

    // A dialog's first button has the keyboard, marked; once it closes, the link that opened
    // it has the keyboard again, marked too.
    void focusComesBackMarkedAfterTheHelpCloses()
    {
        item(u"forgotPasswordButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_COMPARE(focusName(), u"forgotPasswordOkButton"_s);
        QVERIFY(ring(item(u"forgotPasswordOkButton"_s)));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(u"forgotPasswordText"_s));
        QTRY_COMPARE(focusName(), u"forgotPasswordButton"_s);
        QVERIFY(ring(item(u"forgotPasswordButton"_s)));
    }

    // Field messages and the error box lengthen the card downwards; its top stays put.
    void cardStaysPutWhenMessagesComeAndGo()
    {
        for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
            m_root->resize(size);
            QQuickItem *card = item(u"loginCard"_s);
            QTRY_COMPARE(card->width(),
                         qMin(420.0, size.width() - 2.0 * (size.width() < 480 ? 16 : 32)));
            QVERIFY(frameDrawn());
            const qreal top = card->y();
            const qreal height = card->height();
            click(item(u"signInButton"_s));
            QVERIFY(item(u"usernameFieldMessage"_s));
            QVERIFY(item(u"passwordFieldMessage"_s));
            QVERIFY(frameDrawn());
            QVERIFY(card->height() > height);
            QCOMPARE(card->y(), top);
            item(u"usernameField"_s)->forceActiveFocus();
            type(u"admin"_s);
            item(u"passwordField"_s)->forceActiveFocus();
            type(u"yanlis"_s);
            key(Qt::Key_Return);
            QTRY_VERIFY(item(u"loginErrorBox"_s));
            QVERIFY(!item(u"usernameFieldMessage"_s));
            QVERIFY(frameDrawn());
            QCOMPARE(card->y(), top);
            item(u"usernameField"_s)->setProperty("text", QString());
            item(u"passwordField"_s)->setProperty("text", QString());
        }
    }

    // A password an administrator reset is replaced before the home shell appears; the form
    // checks its fields first and shows the backend's rules.
    void resetPasswordIsChangedBeforeTheHome()
    {
        QVERIFY(m_account->server().addUser(u"deniz"_s, u"ilk-parola"_s));
        QVERIFY(m_account->server().resetPassword(u"deniz"_s, u"gecici"_s));
        typeCredentials(u"deniz"_s, u"gecici"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"passwordChangeScreen"_s));
        QVERIFY(!item(u"nativeQueryScreen"_s));
        QCOMPARE(property(u"passwordRulesText"_s, "text").toString(),
                 u"En az 1 karakter; ilk kurulum şifresi ve mevcut şifre kullanılamaz."_s);
        QTRY_COMPARE(focusName(), u"currentPasswordField"_s);

        click(item(u"submitPasswordChangeButton"_s));
        QCOMPARE(property(u"currentPasswordFieldMessage"_s, "text").toString(),
                 u"Mevcut şifre gerekli"_s);
        QCOMPARE(property(u"newPasswordFieldMessage"_s, "text").toString(),
                 u"Yeni şifre en az 1 karakter olmalı."_s);

        item(u"currentPasswordField"_s)->forceActiveFocus();
        type(u"gecici"_s);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), u"newPasswordField"_s);
        type(u"kendi-parolam"_s);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), u"repeatPasswordField"_s);
        type(u"kendi-parolan"_s);
        key(Qt::Key_Return);
        QCOMPARE(property(u"repeatPasswordFieldMessage"_s, "text").toString(),
                 u"Yeni şifreler birbiriyle aynı değil."_s);
        QQuickItem *repeat = item(u"repeatPasswordField"_s);
        repeat->setProperty("text", QString());
        repeat->forceActiveFocus();
        type(u"kendi-parolam"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));
        QVERIFY(!m_account->session().mustChangePassword());
        QCOMPARE(m_account->client().accessToken().has_value(), true);
    }

    // "Şifremi değiştir" in the account menu: a dialog that closes once the backend took the
    // new password, and says so.
    void accountMenuChangesThePassword()
    {
        QVERIFY(m_account->server().addUser(u"deniz"_s, u"parola"_s));
        typeCredentials(u"deniz"_s, u"parola"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(u"nativeQueryScreen"_s));
        click(item(u"accountMenuButton"_s));
        QTRY_VERIFY(item(u"changePasswordMenuItem"_s));
        QCOMPARE(accessible(u"changePasswordMenuItem"_s)->text(QAccessible::Name),
                 u"Şifremi değiştir"_s);
        accessible(u"changePasswordMenuItem"_s)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(item(u"currentPasswordField"_s));
        QTRY_COMPARE(focusName(), u"currentPasswordField"_s);
        type(u"yanlis"_s);
        key(Qt::Key_Return);
        type(u"yeni-parola"_s);
        key(Qt::Key_Return);
        type(u"yeni-parola"_s);
        key(Qt::Key_Return);
        QTRY_COMPARE(property(u"passwordChangeErrorText"_s, "text").toString(),
                     u"Mevcut şifre hatalı."_s);
        QQuickItem *current = item(u"currentPasswordField"_s);
        current->setProperty("text", QString());
        current->forceActiveFocus();
        type(u"parola"_s);
        click(item(u"submitPasswordChangeButton"_s));
        QTRY_VERIFY(!item(u"currentPasswordField"_s));
        QObject *snackBar =
            item(u"accountMenuButton"_s)->findChild<QObject *>(u"accountSnackBar"_s);
        QVERIFY(snackBar);
        QTRY_VERIFY(snackBar->property("visible").toBool());
        QCOMPARE(snackBar->property("text").toString(),
                 u"Şifreniz değiştirildi. Diğer oturumlarınız kapatıldı."_s);
        QVERIFY(m_account->session().isSignedIn());
        // The focus is back on the account tile, marked.
        QTRY_COMPARE(focusName(), u"accountMenuButton"_s);
        QVERIFY(ring(item(u"accountMenuButton"_s)));
        MemorySecureStore store;
        BackendClient client(m_account->server().origin(), &m_network);
        SessionController other(&client, &store);
        QCOMPARE(blockingWait(other.login(u"deniz"_s, u"yeni-parola"_s, false)),
                 AuthResult::success);
    }

    // The background clock stands still while the window cannot be seen.
    void backdropPausesWhileTheWindowIsHidden()
    {
        QQuickItem *backdrop = item(u"loginBackdrop"_s);
        QVERIFY(backdrop);
        QVERIFY(backdrop->property("running").toBool());
        QTRY_VERIFY(backdrop->property("t").toReal() > 0);

        m_root->showMinimized();
        QTRY_VERIFY(!backdrop->property("running").toBool());
        m_root->showNormal();
        QTRY_VERIFY(backdrop->property("running").toBool());
        m_root->hide();
        QTRY_VERIFY(!backdrop->property("running").toBool());
        const qreal stopped = backdrop->property("t").toReal();
        QTest::qWait(300);
        QCOMPARE(backdrop->property("t").toReal(), stopped);
        m_root->show();
        QTRY_VERIFY(backdrop->property("running").toBool());
        QTRY_VERIFY(backdrop->property("t").toReal() != stopped);
    }
};

QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"
