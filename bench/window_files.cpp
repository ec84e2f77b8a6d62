// A data file of many rows opened through the main window (File > Open), and then, on request,
// the loaded table exported to .xls (File > Save), as a user does it. Each run is its own
// process, so the peak resident size it reports is the whole program's:
//   bench_window_files <rows> [xls]
// prints the seconds of the load (and of the export) and the peak resident size in MB.
//   bench_window_files <rows> session
// opens a session journal of that many readings instead (File > Sessions... > Open), written
// beforehand by a process of its own so that its memory does not count.
#include "app/frm_main.h"
#include "journal/session_journal.h"
#include "journal/session_store.h"
#include "presentation/measurement_table.h"
#include "protocol/reading_time.h"
#include "support/fake_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

long peak_rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return 0;
}

// Typical readings: a main value with its sub value, ten a second.
bool write_file(const QString& name, long rows) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block =
        "Manufacturers: ACME\r\nModel: X1\r\nSerial number: SN0042\r\nInfo: fw 1.0\r\n"
        "Index\tTime\tMain_Number\tMain_Function\tSub_Number\tSub_Function\t"
        "T_Number\tT_Function\t\r\n";
    for (long i = 0; i < rows; ++i) {
        block += QByteArray::number(qlonglong(i % 2'000'000'000 + 1)) + '\t' +
                 QByteArray::number(int(i / 36000 % 24)) + ':' +
                 QByteArray::number(int(i / 600 % 60)) + ':' +
                 QByteArray::number(int(i / 10 % 60)).rightJustified(2, '0') + '.' +
                 QByteArray::number(int(i % 10)) + '\t' +
                 QByteArray::number(1.23456 + double(i % 1000) * 1e-4, 'f', 5) + "\tDCV\t" +
                 QByteArray::number(50.012 + double(i % 7) * 1e-3, 'f', 3) + "\tHz\t\t\t\r\n";
        if (block.size() > (1 << 20)) {
            if (f.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return f.write(block) == block.size();
}

// Writes a journal of `rows` typical readings into `folder` through the program's own journal;
// the readings are handed over in slices so that the writer keeps up.
int write_session(const QString& folder, long rows) {
    SessionJournal journal(folder, {"bench", "0"});
    journal.set_value(QStringLiteral("model"), QStringLiteral("X1"));
    journal.set_value(QStringLiteral("serial"), QStringLiteral("SN0042"));
    for (long i = 0; i < rows; ++i) {
        char time[16];
        const int n = reading_time_text(int(i / 10 % 86400), time);
        const QByteArray main = QByteArray::number(1.23456 + double(i % 1000) * 1e-4, 'f', 5);
        const QByteArray sub = QByteArray::number(50.012 + double(i % 7) * 1e-3, 'f', 3);
        RecordView r;
        const QByteArrayView t[7] = {QByteArrayView(time, n), main, "DCV", sub, "Hz", "", ""};
        r.set_texts(t);
        r.main_value = main.toDouble();
        r.sub_value = sub.toDouble();
        journal.add(r, i + 1, RecordSource::live);
        if (i % 200'000 == 199'999)
            QThread::msleep(150);
    }
    journal.finish();
    return journal.has_failed() ? 1 : 0;
}

// The main window as the program shows it, its questions answered from `dialogs`.
std::unique_ptr<TForm1> show_window(ALL_V& v, FakeDialogs& dialogs, const QString& folder) {
    FormEnvironment env;
    env.exe_dir = folder;
    env.ports = [] { return QStringList(); };
    env.dialogs = &dialogs;
    auto form = std::make_unique<TForm1>(v, env);
    form->show();
    QApplication::processEvents();
    return form;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-session") {
        QCoreApplication app(argc, argv);
        return write_session(QString::fromLocal8Bit(argv[2]), std::stol(argv[3]));
    }
    QApplication app(argc, argv);
    const long rows = argc > 1 ? std::stol(argv[1]) : 1'000'000;
    if (argc > 2 && std::string(argv[2]) == "session") {
        QTemporaryDir dir;
        QElapsedTimer clock;
        clock.start();
        if (QProcess::execute(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--write-session"), dir.path(), QString::number(rows)}) != 0) {
            std::fprintf(stderr, "cannot write the session\n");
            return 1;
        }
        std::printf("rows %ld: journal written in %.2f s", rows,
                    double(clock.nsecsElapsed()) / 1e9);
        const std::vector<SessionSummary> sessions = list_sessions(dir.path());
        if (sessions.size() != 1)
            return 1;
        std::printf(" (%.1f bytes a reading)", double(sessions[0].size) / double(rows));
        ALL_V v;
        FakeDialogs dialogs;
        const std::unique_ptr<TForm1> form = show_window(v, dialogs, dir.path());
        clock.restart();
        const bool opened = form->open_session(sessions[0].path);
        QApplication::processEvents();
        const int loaded = form->table().row_count() - 1;
        std::printf("; opened %d in %.2f s%s; peak resident %ld MB\n", loaded,
                    double(clock.nsecsElapsed()) / 1e9, opened ? "" : " (refused)", peak_rss_mb());
        form->close();
        return loaded == rows ? 0 : 1;
    }
    const bool xls = argc > 2 && std::string(argv[2]) == "xls";
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.txt"));
    if (!write_file(data, rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(data));
        return 1;
    }

    ALL_V v;
    FakeDialogs dialogs;
    const std::unique_ptr<TForm1> owned = show_window(v, dialogs, dir.path());
    TForm1& form = *owned;

    QElapsedTimer clock;
    dialogs.answers.push_back({true, data});
    clock.start();
    form.findChild<QAction*>(QStringLiteral("Mni_Open"))->trigger();
    QApplication::processEvents();
    const double load_s = double(clock.nsecsElapsed()) / 1e9;
    const int loaded = form.table().row_count() - 1;
    std::printf("rows %ld: loaded %d in %.2f s", rows, loaded, load_s);
    if (!dialogs.boxes.empty())
        std::printf(" (box: %s)", qPrintable(dialogs.boxes.back().text));

    if (xls) {
        dialogs.answers.push_back({true, dir.filePath(QStringLiteral("out.xls"))});
        clock.restart();
        form.findChild<QAction*>(QStringLiteral("Mni_Save"))->trigger();
        QApplication::processEvents();
        std::printf(", exported to .xls in %.2f s", double(clock.nsecsElapsed()) / 1e9);
        if (!dialogs.boxes.empty())
            std::printf(" (box: %s)", qPrintable(dialogs.boxes.back().text));
    }
    std::printf("; peak resident %ld MB\n", peak_rss_mb());
    form.close();
    return loaded == rows ? 0 : 1;
}
