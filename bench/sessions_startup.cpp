// The start of a bench that has logged for years: a sessions folder of 2,000 journals, the last
// one interrupted. Measured: the start-up check (the list of the folder, newest first, that the
// notice of an interrupted run reads) and the main window's whole construction with that
// folder, against an empty folder. The journals are written once per run by the program's own
// writer, each with a few readings, and reused by every benchmark.
#include "app/frm_main.h"
#include "journal/journal_file.h"
#include "journal/session_store.h"
#include "support/fake_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr std::int64_t kFirstMs = 1'700'000'000'000; // 2023-11-14, the first session's start
constexpr std::int64_t kDayMs = 86'400'000;

// A folder of `count` journals, one a day, of 20 readings each; all but the last ended.
QString folder_of(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[count];
    if (dir)
        return dir->path();
    // The window reads and keeps its settings: in a place of the benchmark's own.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    dir = std::make_unique<QTemporaryDir>();
    RecordView r;
    const QByteArrayView t[7] = {"10:05:07.7", "1.23456", "DCV", "50.012", "Hz", "", ""};
    r.set_texts(t);
    r.main_value = 1.23456;
    r.sub_value = 50.012;
    for (int n = 0; n < count; ++n) {
        JournalFile file;
        const std::int64_t first = kFirstMs + n * kDayMs;
        if (!file.create(dir->path().toStdString(), first, "bench", "0")) {
            std::fprintf(stderr, "cannot write a journal: %s\n", file.error().c_str());
            std::exit(1);
        }
        JournalBatch batch;
        batch.set_value("link", "/dev/ttyUSB0 9600");
        batch.set_value("model", "X1");
        for (int i = 1; i <= 20; ++i)
            batch.add(r, i, first + i * 100, RecordSource::live);
        if (n + 1 < count)
            batch.set_value("ended", iso_local_time(first + 3'600'000));
        if (!file.write(batch)) {
            std::fprintf(stderr, "cannot write a journal: %s\n", file.error().c_str());
            std::exit(1);
        }
    }
    return dir->path();
}

void BM_StartupCheckList(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString folder = folder_of(count);
    for (auto _ : state) {
        const std::vector<SessionSummary> list = list_sessions(folder);
        if (int(list.size()) != count ||
            (count > 0 && list[0].state != SessionSummary::State::interrupted))
            state.SkipWithError("the folder does not list as written");
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["journals"] = count;
}
BENCHMARK(BM_StartupCheckList)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the constructor to a window on the screen with its notice, as the program starts.
void BM_WindowStart(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString folder = folder_of(count);
    FakeDialogs dialogs;
    for (auto _ : state) {
        ALL_V v;
        FormEnvironment env;
        env.exe_dir = folder;
        env.ports = [] { return QStringList(); };
        env.dialogs = &dialogs;
        env.journal_folder = folder;
        auto form = std::make_unique<TForm1>(v, env);
        form->show();
        QApplication::processEvents();
        const bool notice = form->findChild<QLabel*>(QStringLiteral("lbl_journal_notice"));
        if (notice != (count > 0))
            state.SkipWithError("the notice of the interrupted run is not as expected");
        state.PauseTiming();
        form->close();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["journals"] = count;
}
BENCHMARK(BM_WindowStart)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
