// The session journal's writer: how many typical readings (a main and a sub value) a second it
// commits, from the first add until the clean end has reached the disk, and the bytes the
// database file takes per reading.
#include "journal/session_journal.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Texts {
    std::string time, main, sub;
    double main_value, sub_value;
};

std::vector<Texts> typical_readings(int n) {
    std::vector<Texts> r;
    for (int i = 0; i < n; ++i) {
        char time[32], main[32], sub[32];
        std::snprintf(time, sizeof time, "%02d:%d:%02d.%d", i / 3600 % 24, i / 60 % 60, i % 60,
                      i % 60);
        const double m = 1.23456 + (i % 1000) * 1e-4, s = 50.012 + (i % 7) * 1e-3;
        std::snprintf(main, sizeof main, "%.5f", m);
        std::snprintf(sub, sizeof sub, "%.3f", s);
        r.push_back({time, main, sub, m, s});
    }
    return r;
}

void BM_JournalWriter(benchmark::State& state) {
    const int readings = static_cast<int>(state.range(0));
    const std::vector<Texts> texts = typical_readings(4096);
    double bytes_per_reading = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const auto start = std::chrono::steady_clock::now();
        SessionJournal journal(dir.path(), {"bench", "0"});
        for (int i = 0; i < readings; ++i) {
            const Texts& t = texts[std::size_t(i & 4095)];
            RecordView r;
            const QByteArrayView v[7] = {QByteArrayView(t.time),
                                         QByteArrayView(t.main),
                                         "DCV",
                                         QByteArrayView(t.sub),
                                         "Hz",
                                         "",
                                         ""};
            r.set_texts(v);
            r.main_value = t.main_value;
            r.sub_value = t.sub_value;
            journal.add(r, i + 1, RecordSource::live);
        }
        journal.finish();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytes_per_reading = double(QFileInfo(journal.file_path()).size()) / readings;
    }
    state.SetItemsProcessed(state.iterations() * readings);
    state.counters["bytes_per_reading"] = bytes_per_reading;
}
BENCHMARK(BM_JournalWriter)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
