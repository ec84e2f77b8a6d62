// MQTT publishing to a local mosquitto started here, at QoS 1:
//  - live: a session journal fed at 20,000 readings a second for a minute, the publisher
//    attached: the rate the broker acknowledged and how far the acknowledgements lagged;
//  - backlog: a journal of 1,000,000 readings published from scratch, timed, and in the same
//    run mosquitto_pub -q 1 -l sending 1,000,000 lines of the same messages, timed; the
//    broker's own count of messages taken in shows that each side delivered all of them.
//    (200,000 as well, for a quicker look.)
#include "journal/session_journal.h"
#include "publish/mqtt_publisher.h"
#include "publish/reading_json.h"
#include "support/mqtt_broker.h"
#include "typical_readings.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Messages the broker has taken in so far, from its own statistics (sent every second).
std::int64_t received(const MqttBroker& broker) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto text = mqtt_retained(broker.port(), "$SYS/broker/publish/messages/received");
    return text ? std::stoll(*text) : -1;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void BM_PublishLive(benchmark::State& state) {
    const int rate = 20'000;
    const auto seconds = int(state.range(0));
    const std::vector<TypicalReading> texts = typical_readings(4096);
    MqttBroker broker;
    if (!broker.start()) {
        state.SkipWithError("mosquitto does not start");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        SessionJournal journal(dir.path(), {"bench", "0"});
        MqttPublisher publisher({broker.url(), "", dir.path().toStdString(), "bench"}, &journal);
        publisher.set_identity({"Maker", "Model", "BENCH", ""}, "bench");
        std::int64_t max_lag = 0;
        const auto start = Clock::now();
        const std::int64_t total = std::int64_t(rate) * seconds;
        auto next_sample = start;
        // Twenty readings every millisecond, as a fast instrument delivers them.
        for (std::int64_t i = 0; i < total; i += 20) {
            for (std::int64_t k = i; k < i + 20; ++k)
                journal.add(texts[std::size_t(k & 4095)].view(), k + 1, RecordSource::live);
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds((i + 20) * 1'000'000 / rate));
            if (Clock::now() >= next_sample) {
                max_lag = std::max(max_lag, publisher.status().waiting);
                next_sample += std::chrono::milliseconds(100);
            }
        }
        const double fed = seconds_since(start);
        const bool all = publisher.finish(60'000);
        const double done = seconds_since(start);
        const MqttPublisher::Status s = publisher.status();
        journal.finish();
        state.SetIterationTime(done);
        state.counters["fed_per_s"] = double(total) / fed;
        state.counters["acked_per_s"] = double(s.published) / done;
        state.counters["max_lag_readings"] = double(max_lag);
        state.counters["max_lag_ms"] = 1000.0 * double(max_lag) / rate;
        state.counters["drain_after_feed_ms"] = 1000.0 * (done - fed);
        state.counters["all_acked"] = all ? 1 : 0;
    }
}
BENCHMARK(BM_PublishLive)->Arg(60)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_PublishBacklog(benchmark::State& state) {
    const auto readings = std::int64_t(state.range(0));
    const std::vector<TypicalReading> texts = typical_readings(4096);
    MqttBroker broker;
    if (!broker.start()) {
        state.SkipWithError("mosquitto does not start");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            // A run that could not publish: its journal is marked, nothing acknowledged.
            SessionJournal journal(dir.path(), {"bench", "0"});
            journal.set_value(QStringLiteral("serial"), QStringLiteral("BENCH"));
            journal.set_value(QStringLiteral("published"), QStringLiteral("0"));
            for (std::int64_t i = 0; i < readings; ++i)
                journal.add(texts[std::size_t(i & 4095)].view(), i + 1, RecordSource::live);
            journal.finish();
        }

        // Neither side pays for the other's files still going to the disk.
        ::sync();
        const std::int64_t ours_before = received(broker);
        const auto start = Clock::now();
        double ours = 0;
        {
            MqttPublisher publisher({broker.url(), "", dir.path().toStdString(), "bench"}, nullptr);
            if (!publisher.finish(600'000) || publisher.status().published != readings)
                state.SkipWithError("the backlog did not go out whole");
            ours = seconds_since(start);
        }
        state.counters["ours_delivered"] = double(received(broker) - ours_before);

        // The same messages, one a line, through the broker's own client. One mosquitto_pub
        // stops at the first acknowledgement that carries the message id of its last line, and
        // ids wrap after 65,535: fed a million lines it delivers fewer than 100,000. So it gets
        // runs of kRun lines, each delivered whole, and their times add up.
        constexpr std::int64_t kRun = 50'000;
        std::vector<std::string> runs;
        {
            std::ofstream out;
            std::string json;
            for (std::int64_t i = 0; i < readings; ++i) {
                if (i % kRun == 0) {
                    runs.push_back(dir.path().toStdString() + "/lines-" +
                                   std::to_string(runs.size()) + ".txt");
                    out.close();
                    out.open(runs.back());
                }
                const TypicalReading& t = texts[std::size_t(i & 4095)];
                ReadingRow r;
                r.seq = r.idx = i + 1;
                r.received_ms = 1'796'875'506'789 + i;
                r.text = {t.time, t.main, "DCV", t.sub, "Hz", "", ""};
                r.main_value = t.main_value;
                r.sub_value = t.sub_value;
                reading_json(json, "session-20261213-040506", r);
                out << json << '\n';
            }
        }
        const std::int64_t before = received(broker);
        ::sync();
        const auto pub_start = Clock::now();
        for (const std::string& run : runs) {
            const std::string command = "/usr/bin/mosquitto_pub -h 127.0.0.1 -p " +
                                        std::to_string(broker.port()) +
                                        " -q 1 -l -t telvane/BENCH/reading < " + run;
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("mosquitto_pub failed");
        }
        const double theirs = seconds_since(pub_start);
        const std::int64_t delivered = received(broker) - before;
        state.SetIterationTime(ours);
        state.counters["ours_per_s"] = double(readings) / ours;
        state.counters["mosquitto_pub_s"] = theirs;
        state.counters["mosquitto_pub_delivered"] = double(delivered);
        state.counters["mosquitto_pub_per_s"] = double(delivered) / theirs;
        state.counters["ours_vs_mosquitto_pub"] =
            (double(readings) / ours) / (double(delivered) / theirs);
    }
}
BENCHMARK(BM_PublishBacklog)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
