#pragma once

// The headless logger telvane-log, run as its own process the way a user or systemd runs it:
// its standard output (the rows) and standard error (the status lines) are gathered as they
// come.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

class LoggerProcess {
public:
    LoggerProcess() = default;
    ~LoggerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LoggerProcess(const LoggerProcess&) = delete;
    LoggerProcess& operator=(const LoggerProcess&) = delete;

    // `environment`: variables to set for the logger, "NAME=value".
    bool start(const QStringList& args, const QStringList& environment = {}) {
        if (!environment.isEmpty())
            process_.setEnvironment(QProcess::systemEnvironment() + environment);
        process_.setProgram(QStringLiteral(TELVANE_LOG_PATH));
        process_.setArguments(args);
        process_.setChildProcessModifier([limit = file_size_limit_] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (limit > 0) {
                // A full disk: writes past the limit fail. The logger itself sees to it that
                // they fail with EFBIG rather than kill it with SIGXFSZ.
                struct rlimit r {};
                ::getrlimit(RLIMIT_FSIZE, &r);
                r.rlim_cur = limit;
                ::setrlimit(RLIMIT_FSIZE, &r);
            }
        });
        process_.start();
        return process_.waitForStarted(10000);
    }

    // Before start(): no file of the logger's may grow past `bytes`, as on a full disk.
    void set_file_size_limit(rlim_t bytes) { file_size_limit_ = bytes; }
    // Before start(): standard output goes to /dev/null, as under the service.
    void discard_output() { process_.setStandardOutputFile(QProcess::nullDevice()); }

    // Waits until standard error has said `text`; false when the logger ends or `ms` pass.
    bool wait_for_status(const QString& text, int ms = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (!err_.contains(text)) {
            if (clock.elapsed() > ms || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
            gather();
        }
        return true;
    }
    // Waits until at least `rows` readings have come out on standard output.
    bool wait_for_rows(int rows, int ms = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (out_.count('\n') < rows + 1) {
            if (clock.elapsed() > ms || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
            gather();
        }
        return true;
    }

    void signal(int sig) { ::kill(pid_t(process_.processId()), sig); }

    // Waits for the end; the exit code, or -1 when it did not end within `ms` or crashed.
    int wait_for_exit(int ms = 30000) {
        // A process that has already ended is not waited for: waitForFinished() says false.
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(ms))
            return -1;
        if (process_.exitStatus() != QProcess::NormalExit)
            return -1;
        gather();
        return process_.exitCode();
    }

    // Everything so far.
    const QByteArray& out() {
        gather();
        return out_;
    }
    const QString& err() {
        gather();
        return err_;
    }

private:
    void gather() {
        out_ += process_.readAllStandardOutput();
        err_ += QString::fromLocal8Bit(process_.readAllStandardError());
    }

    QProcess process_;
    rlim_t file_size_limit_ = 0;
    QByteArray out_;
    QString err_;
};
