// The session journal's writer: how many typical readings (a main and a sub value) a second it
// commits, from the first add until the clean end has reached the disk, and the bytes the
// database file takes per reading.
#include "journal/session_journal.h"
#include "typical_readings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void BM_JournalWriter(benchmark::State& state) {
    const int readings = static_cast<int>(state.range(0));
    const std::vector<TypicalReading> texts = typical_readings(4096);
    double bytes_per_reading = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const auto start = std::chrono::steady_clock::now();
        SessionJournal journal(dir.path(), {"bench", "0"});
        for (int i = 0; i < readings; ++i) {
            journal.add(texts[std::size_t(i & 4095)].view(), i + 1, RecordSource::live);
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
