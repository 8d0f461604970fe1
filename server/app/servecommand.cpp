// zemvista-server serve: runs the service until SIGTERM or SIGINT, then lets the requests in
// flight finish and exits 0.
#include "blockingwait.h"
#include "commandline.h"
#include "serverlog.h"
#include "zemvistaserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Stays -1 until serveCommand stores the socket pair's write end, which it does before installing
// the handlers.
int signalWriteEnd = -1;

void onSignal(int)
{
    const char byte = 1;
    // write is async-signal-safe, and the byte's value is never looked at; the handler does
    // nothing else.
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
}

// Not awaited by its caller. After stop has had up to 10 seconds, exiting with 0 makes
// QCoreApplication::exec return 0.
QCoro::Task<> stopAndQuit(ZemvistaServer &server)
{
    co_await server.stop(std::chrono::seconds(10));
    QCoreApplication::exit(0);
}

}  // namespace

int serveCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    int exitCode = 0;
    const auto settings = parseCommand(
        parser, arguments, SettingsLoader::Scope::Serve,
        u"serve [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE] [OPTIONS]"_qs, &exitCode);
    if (!settings)
        return exitCode;
    if (parser.positionalArguments().size() != 1)
        return fail(u"serve takes no arguments besides options"_qs);

    int pair[2];
    // The signal handler writes into pair[0], and the event loop notices pair[1] becoming
    // readable, so the actual stop runs outside signal context.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return fail(u"cannot set up signal handling"_qs);
    signalWriteEnd = pair[0];
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a peer that has closed returns an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Every connection takes a descriptor: as many as the system lets this process have.
    rlimit descriptors{};
    // The soft limit is raised to the hard limit; a failure here is ignored and the service runs
    // with the old limit.
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
        descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }

    SystemClock clock;
    std::unique_ptr<ZemvistaServer> server;
    try {
        server = std::make_unique<ZemvistaServer>(*settings, clock);
        // If construction or start throws, the command exits 1 before the listening line is
        // printed.
        blockingWait(server->start());
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    std::printf("zemvista-server: listening on %s\n", qPrintable(server->origin()));
    // stdout may be block-buffered when it is not a terminal, so the flush lets whatever reads it
    // see the line at once.
    std::fflush(stdout);
    if (server->adminHasInitialPassword()) {
        std::fprintf(stderr,
                     "zemvista-server: the administrator \"admin\" still has the initial "
                     "password; change it in the admin panel (%s/admin) or with "
                     "'zemvista-server user passwd admin'\n",
                     qPrintable(server->origin()));
    }

    QSocketNotifier notifier(pair[1], QSocketNotifier::Read);
    bool stopping = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char byte;
        // The byte is read even when already stopping, so the pending data is drained; a second
        // signal is otherwise ignored.
        [[maybe_unused]] const auto got = ::read(pair[1], &byte, 1);
        if (stopping)
            return;
        stopping = true;
        LogLine("server.stopping").add("reason", u"signal"_qs);
        stopAndQuit(*server);
    });
    const int status = QCoreApplication::exec();
    // The server is destroyed before the socket pair is closed.
    server.reset();
    ::close(pair[0]);
    ::close(pair[1]);
    return status;
}
