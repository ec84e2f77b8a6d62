// telvane-log: logs the bench data logger's readings without a window, for a bench without a
// screen or a service that runs for days.
#include "deadline.h"
#include "journal/session_journal.h"
#include "log_options.h"
#include "logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // The logger runs for weeks: large buffers (a burst of readings, a batch for the journal)
    // are mapped on their own and go back to the system when freed, instead of raising a
    // threshold that keeps later ones in the heap for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvane-log"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELVANE_VERSION));

    const LogCommandLine command =
        parse_log_command_line(QCoreApplication::arguments(), SessionJournal::default_folder());
    if (!command.options) {
        std::fprintf(command.exit_code == 0 ? stdout : stderr, "%s\n",
                     command.text.toLocal8Bit().constData());
        return command.exit_code;
    }

    // A reader of standard output that goes away ends only the rows there, not the logging.
    std::signal(SIGPIPE, SIG_IGN);
    // A file that reaches the size limit of the process (a quota, `ulimit -f`, LimitFSIZE= of a
    // unit) fails its write with EFBIG, as a full disk does, instead of killing the logger with
    // every reading in memory: the journal's fault is then told and its readings handed on.
    std::signal(SIGXFSZ, SIG_IGN);
    Logger logger(*command.options);
    // SIGINT and SIGTERM ask for the clean end, through the event loop: the handler only
    // writes a byte.
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("telvane-log: pipe");
        return 1;
    }
    QSocketNotifier notifier(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &logger, [&logger] {
        char bytes[16];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        logger.stop();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if (const int code = logger.start(); code != 0)
        return code;
    if (!logger.stopping()) {
        Deadline end([&logger] { logger.stop(); });
        if (command.options->duration > 0)
            end.start(std::llround(command.options->duration * 1000));
        app.exec();
    }
    return logger.finish();
}
