/*
 * Checks the startup sequence: the desktop build's named steps and their order, and that a
 * sequence awaits each step's coroutine before starting the next and calls the root callback only
 * after the last. It also checks that a temporary sequence still completes, how the integrity
 * probe reads a process status text into an optional answer, and that the probe logs one line. The
 * run tests depend on QTRY_VERIFY turning the event loop, so that the timers inside the steps can
 * fire.
 */
#include "integrityprobe.h"
#include "startupsequence.h"

#include <QCoro/QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void desktopStepsInOrder()
    {
        // The list is compared in full, so adding, removing or reordering a desktop step means
        // changing this expectation too.
        QCOMPARE(StartupSequence::desktop(nullptr).stepNames(),
                 QStringList({"platform", "statusBar", "localeData", "integrityProbe", "session"}));
    }

    void stepsAreAwaitedOneAfterAnotherAndTheRootComesLast()
    {
        QStringList events;
        // Each step records its start, suspends on a 20 ms timer, then records its end, so steps
        // run side by side would show two "begins" entries in a row.
        auto slowStep = [&events](QString name) {
            return [&events, name]() -> QCoro::Task<> {
                events << name + QLatin1String(" begins");
                QTimer timer;
                timer.start(20ms);
                co_await timer;
                events << name + QLatin1String(" ends");
            };
        };
        const StartupSequence sequence({{"first", slowStep("first")},
                                        {"second", slowStep("second")},
                                        {"third", slowStep("third")}});
        bool shown = false;
        auto task = sequence.run([&] {
            events << QStringLiteral("root shown");
            shown = true;
        });
        // The first step is still suspended on its timer when run returns, so the root callback
        // cannot have been called yet.
        QVERIFY(!shown);
        QTRY_VERIFY(shown);
        // The order proves each step ends before the next begins and that the root callback comes
        // after the third step.
        QCOMPARE(events, QStringList({"first begins", "first ends", "second begins", "second ends",
                                      "third begins", "third ends", "root shown"}));
    }

    // A sequence built for one call is a temporary, gone before its first waiting step resumes.
    void aTemporarySequenceRunsToTheEnd()
    {
        int stepsDone = 0;
        auto waitingStep = [&stepsDone]() -> QCoro::Task<> {
            QTimer timer;
            timer.start(1ms);
            co_await timer;
            ++stepsDone;
        };
        bool shown = false;
        // The sequence object is destroyed at the end of this full expression while the first step
        // still waits; the test expects run to reach both steps and the callback regardless.
        auto task =
            StartupSequence({{"first", waitingStep}, {"second", waitingStep}}).run([&shown] {
                shown = true;
            });
        QTRY_VERIFY(shown);
        QCOMPARE(stepsDone, 2);
    }

    void integrityProbeReadsTracerPid_data()
    {
        QTest::addColumn<QByteArray>("status");
        // An empty optional is the third outcome, for a status text with no usable TracerPid
        // field, besides false for a zero pid and true for any other number.
        QTest::addColumn<std::optional<bool>>("attached");
        QTest::addRow("no tracer") << QByteArray("Name:\tzemvista\nTracerPid:\t0\nUid:\t0\n")
                                   << std::optional<bool>(false);
        QTest::addRow("traced") << QByteArray("State:\tR\nTracerPid:\t4242\n")
                                << std::optional<bool>(true);
        QTest::addRow("field missing") << QByteArray("Name:\tzemvista\n") << std::optional<bool>();
        // A value that is not a number gives no answer rather than false.
        QTest::addRow("garbled") << QByteArray("TracerPid:\tx\n") << std::optional<bool>();
    }

    void integrityProbeReadsTracerPid()
    {
        QFETCH(QByteArray, status);
        QFETCH(std::optional<bool>, attached);
        QCOMPARE(IntegrityProbe::debuggerAttachedFromProcStatus(status), attached);
    }

    void integrityProbeAlwaysLogsOneLine()
    {
        // ignoreMessage also requires the message: the test fails if no info line starting with
        // "[Integrity] " is logged.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[Integrity\\] ")));
        auto task = Startup::runIntegrityProbe();
        // The probe's task must already be finished when it returns, so it never suspends.
        QVERIFY(task.isReady());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
