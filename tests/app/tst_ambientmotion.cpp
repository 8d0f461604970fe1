// When the login screen's backdrop moves: it rests after a while without input and wakes on
// input, activation or the window coming back, never moves while the window cannot be seen,
// and keeps still when the desktop asks for reduced motion. The rest is driven by a clock the
// test moves; one case lets the real timer run with a short rest.
#include <ambientmotion.h>
#include <motionpreference.h>

#include <QDBusVariant>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

// Each case gets a new window and motion from init(). The motion reads time through the clock set
// there, so in those cases time moves only when advance() is called.
class TestAmbientMotion : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWindow> m_window;
    std::unique_ptr<AmbientMotion> m_motion;
    // The test's clock, read by m_motion through setClock(). It starts at a fixed value and only
    // moves forward through advance().
    std::chrono::milliseconds m_now{100000};

    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        // checkRest() makes the motion look at the new time at once, instead of waiting for its
        // own timer.
        m_motion->checkRest();
    }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWindow>();
        m_window->resize(200, 100);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // setClock() comes before setWindow(), so any time read when the window is attached
        // already comes from m_now.
        m_motion = std::make_unique<AmbientMotion>();
        m_motion->setClock([this] { return m_now; });
        m_motion->setWindow(m_window.get());
    }

    void cleanup()
    {
        // The motion goes first, so it is never left holding a deleted window.
        m_motion.reset();
        m_window.reset();
    }

    void restsAfterAWhileWithoutInput()
    {
        QVERIFY(m_motion->isRunning());
        // The window was attached at 100000 ms. Running at 115999 and stopped at 116000 pins the
        // rest to exactly 16 s with no input.
        advance(15999ms);
        QVERIFY(m_motion->isRunning());
        advance(1ms);
        QVERIFY(!m_motion->isRunning());
        QVERIFY(!m_motion->isAwake());
    }

    // Each kind of input wakes a resting motion and starts the rest anew.
    void inputWakesIt_data()
    {
        // The event type is stored as an int column and cast back when the row is run.
        QTest::addColumn<int>("kind");
        QTest::addRow("key") << int(QEvent::KeyPress);
        QTest::addRow("press") << int(QEvent::MouseButtonPress);
        QTest::addRow("pointer moving over the window") << int(QEvent::MouseMove);
        QTest::addRow("window activated") << int(QEvent::FocusIn);
    }

    void inputWakesIt()
    {
        QFETCH(int, kind);
        // Sixteen seconds put it to rest first, so each row starts from a stopped motion.
        advance(16s);
        QVERIFY(!m_motion->isRunning());

        const QPointF at(10, 10);
        switch (QEvent::Type(kind)) {
            case QEvent::KeyPress:
                QTest::keyClick(m_window.get(), Qt::Key_A);
                break;
            case QEvent::MouseButtonPress:
                QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at.toPoint());
                break;
            case QEvent::MouseMove: {
                // A move with no button held, sent straight to the window, like the pointer
                // passing over it.
                QMouseEvent move(QEvent::MouseMove, at, at, m_window->mapToGlobal(at), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m_window.get(), &move);
                break;
            }
            default: {
                // The window-activated row: a FocusIn event with ActiveWindowFocusReason.
                QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
                QCoreApplication::sendEvent(m_window.get(), &focus);
            }
        }
        QVERIFY(m_motion->isRunning());
        // The rest restarts from the input: it still runs 15 s later and stops at 16 s.
        advance(15s);
        QVERIFY(m_motion->isRunning());
        advance(1s);
        QVERIFY(!m_motion->isRunning());
    }

    // Input that keeps coming keeps it moving, counted from the last input.
    void restCountsFromTheLastInput()
    {
        // The key comes at 110000 ms. At 120000 it is 20 s since start but only 10 s since the
        // key, so it runs. At 126000 the 16 s since the key are up.
        advance(10s);
        QTest::keyClick(m_window.get(), Qt::Key_A);
        advance(10s);
        QVERIFY(m_motion->isRunning());
        advance(6s);
        QVERIFY(!m_motion->isRunning());
    }

    void stillWhileTheWindowCannotBeSeen()
    {
        QSignalSpy changes(m_motion.get(), &AmbientMotion::runningChanged);
        // Minimising and restoring reach the window through the windowing system, so the result is
        // waited for. Hiding is checked at once.
        m_window->showMinimized();
        QTRY_VERIFY(!m_motion->isRunning());
        m_window->showNormal();
        QTRY_VERIFY(m_motion->isRunning());
        m_window->hide();
        QVERIFY(!m_motion->isRunning());

        // Resting while hidden, and shown again: someone brought it back.
        advance(20s);
        QVERIFY(!m_motion->isRunning());
        m_window->show();
        QVERIFY(m_motion->isRunning());
        // Four changes: stopped on minimise, running on restore, stopped on hide, running on show.
        QCOMPARE(changes.size(), 4);
    }

    void stillWhenTheDesktopAsksForReducedMotion()
    {
        m_motion->setReduced(true);
        QVERIFY(!m_motion->isRunning());
        // Input does not override the reduced preference.
        QTest::keyClick(m_window.get(), Qt::Key_A);
        QVERIFY(!m_motion->isRunning());
        // Clearing it resumes at once, because the window is visible and the clock has not moved
        // since init().
        m_motion->setReduced(false);
        QVERIFY(m_motion->isRunning());
    }

    void noWindowNoMotion()
    {
        m_motion->setWindow(nullptr);
        QVERIFY(!m_motion->isRunning());
    }

    // The real timer, with a rest short enough to wait for.
    void restTimerGoesOffByItself()
    {
        // This motion keeps its real clock, because no setClock() is called. Its rest is short
        // enough that the 2000 ms waits cover it. It is destroyed at the end of the case.
        AmbientMotion motion;
        motion.setRestAfter(30);
        motion.setWindow(m_window.get());
        QVERIFY(motion.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!motion.isRunning(), 2000);
        // Input after the rest starts it again, and the same short rest stops it again.
        QTest::keyClick(m_window.get(), Qt::Key_A);
        QVERIFY(motion.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!motion.isRunning(), 2000);
    }

    // The desktop's settings as the portal hands them over, alone and together.
    void desktopSettings_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("reduced");

        // Three settings groups, each with its own key and value type for the same preference.
        const QString appearance = QStringLiteral("org.freedesktop.appearance");
        const QString gnome = QStringLiteral("org.gnome.desktop.interface");
        const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
        QTest::addRow("reduced-motion 1") << appearance << "reduced-motion" << QVariant(1u) << true;
        QTest::addRow("reduced-motion 0")
            << appearance << "reduced-motion" << QVariant(0u) << false;
        // A value other than 0 or 1 gives no reduced preference.
        QTest::addRow("reduced-motion unknown value")
            << appearance << "reduced-motion" << QVariant(7u) << false;
        // The same value wrapped in a QDBusVariant, as a read of a single setting hands it over.
        // It must be unwrapped to count.
        QTest::addRow("reduced-motion inside a variant (Read)")
            << appearance << "reduced-motion" << QVariant::fromValue(QDBusVariant(QVariant(1u)))
            << true;
        // A boolean animation switch that is off means reduced. A duration factor of 0 means
        // reduced, while 0.5 does not.
        QTest::addRow("GNOME animations off")
            << gnome << "enable-animations" << QVariant(false) << true;
        QTest::addRow("GNOME animations on")
            << gnome << "enable-animations" << QVariant(true) << false;
        QTest::addRow("KDE animation speed 0")
            << kde << "AnimationDurationFactor" << QVariant(0.0) << true;
        QTest::addRow("KDE animation speed 0.5")
            << kde << "AnimationDurationFactor" << QVariant(0.5) << false;
        // Another key in the same group leaves the preference alone.
        QTest::addRow("another setting") << appearance << "color-scheme" << QVariant(1u) << false;
    }

    void desktopSettings()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, reduced);

        // The rows that expect false also expect no signal, which shows that the preference starts
        // out not reduced.
        MotionPreference preference(nullptr, false);
        QSignalSpy changes(&preference, &MotionPreference::reducedChanged);
        preference.apply(group, key, value);
        QCOMPARE(preference.reduced(), reduced);
        // reducedChanged is emitted only on a real change, so rows that leave it false emit
        // nothing.
        QCOMPARE(changes.size(), reduced ? 1 : 0);

        // A later change to no preference is followed.
        if (reduced) {
            // Each group's "no preference" value: animations on, a factor of 1.0, or 0.
            preference.apply(group, key,
                             group.contains(u"gnome") ? QVariant(true)
                             : group.contains(u"kde") ? QVariant(1.0)
                                                      : QVariant(0u));
            QVERIFY(!preference.reduced());
            QCOMPARE(changes.size(), 2);
        }
    }
};

QTEST_MAIN(TestAmbientMotion)
#include "tst_ambientmotion.moc"
