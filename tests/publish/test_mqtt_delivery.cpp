// The publisher against a real mosquitto, checked with mosquitto_sub and the journal itself:
// every reading arrives, in order, through a broker crash and a program restart.
#include "journal/session_journal.h"
#include "publish/mqtt_publisher.h"
#include "support/file_size_limit.h"
#include "support/mqtt_broker.h"
#include "support/mqtt_journal_check.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

using namespace mqtt_check;

// Readings of every kind: plain values, overloads, no value at all, texts that need escaping.
struct Feed {
    std::string time, main, sub;
    double main_value, sub_value;
    const char* third = "";
    RecordView view() const {
        RecordView v;
        const QByteArrayView t[7] = {QByteArrayView(time),
                                     QByteArrayView(main),
                                     "DCV",
                                     QByteArrayView(sub),
                                     "Hz",
                                     QByteArrayView(third),
                                     "µ\"Ω\\"};
        v.set_texts(t);
        v.main_value = main_value;
        v.sub_value = sub_value;
        return v;
    }
};

Feed reading(std::int64_t i) {
    const double inf = std::numeric_limits<double>::infinity();
    Feed f{"12:00:" + std::to_string(i % 60), std::to_string(i), "1.2E+10",
           -1.23456E-05 * double(i), 1.2E+10};
    if (i % 97 == 0)
        f = {"t", "+OVLD", "----", inf, std::numeric_limits<double>::quiet_NaN(), "x\ty"};
    return f;
}

std::string stem(const QString& path) {
    return QFileInfo(path).completeBaseName().toStdString();
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

// 2,000 readings a second for 12 s, with the broker paused for half a second and then killed
// for 5 s in the middle: every reading reaches the subscriber, in order, as the journal holds
// it.
TEST(MqttDelivery, EveryReadingArrivesInOrderThroughABrokerCrash) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());

    QTemporaryDir dir;
    SessionJournal journal(dir.path(), {"telvane-test", "1"});
    journal.set_value(QStringLiteral("serial"), QStringLiteral("SN/1+#"));
    MqttPublisher publisher({broker.url(), "", dir.path().toStdString(), "telvane-test"}, &journal);
    publisher.set_identity({"Maker", "Model 7", "SN/1+#", "fw 1"}, "udp 127.0.0.2:5025");

    constexpr int kRate = 2000, kSeconds = 12;
    constexpr std::int64_t kTotal = std::int64_t(kRate) * kSeconds;
    const auto start = std::chrono::steady_clock::now();
    bool killed = false, restarted = false;
    std::int64_t paused_at = 0;
    for (std::int64_t i = 1; i <= kTotal; ++i) {
        const Feed f = reading(i);
        journal.add(f.view(), i, i % 5 == 0 ? RecordSource::read_back : RecordSource::live);
        if (i % 20 == 0) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000 / kRate));
            const auto t = std::chrono::steady_clock::now() - start;
            if (!killed && t > std::chrono::seconds(4)) {
                // Paused first, so that the crash finds readings sent and not acknowledged.
                EXPECT_TRUE(publisher.status().connected);
                broker.pause();
                paused_at = i;
                killed = true;
            }
            if (paused_at > 0 && i >= paused_at + kRate / 2) {
                broker.kill();
                paused_at = 0;
            }
            if (!restarted && t > std::chrono::seconds(9)) {
                EXPECT_FALSE(publisher.status().connected);
                EXPECT_FALSE(publisher.status().error.empty());
                EXPECT_GT(publisher.status().waiting, 0);
                ASSERT_TRUE(broker.start());
                restarted = true;
            }
        }
    }
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(publisher.finish(60000));
    const MqttPublisher::Status status = publisher.status();
    EXPECT_EQ(status.waiting, 0);
    EXPECT_GE(status.published, kTotal);
    journal.finish();
    const std::string path = journal.file_path().toStdString();
    EXPECT_EQ(session_value(path, "published"), std::to_string(kTotal));

    const std::string topic = "telvane/SN_1__/reading";
    EXPECT_TRUE(sub.wait_for(
        [&](const std::vector<MqttMessage>& m) {
            return std::int64_t(first_arrivals(m, topic).size()) >= kTotal;
        },
        30000));
    const auto messages = sub.messages();
    const auto got = first_arrivals(messages, topic);
    ASSERT_TRUE(seqs_are_one_to(got, kTotal)) << got.size() << " readings, first out of place";
    const auto rows = journal_rows(path);
    ASSERT_EQ(std::int64_t(rows.size()), kTotal);
    for (const auto& [seq, o] : got)
        expect_matches_journal(o, rows.at(seq), stem(journal.file_path()), seq);

    EXPECT_EQ(mqtt_retained(broker.port(), "telvane/SN_1__/status"), "offline");
    const auto identity = mqtt_retained(broker.port(), "telvane/SN_1__/identity");
    ASSERT_TRUE(identity);
    const QJsonObject id = json(*identity);
    EXPECT_EQ(id["serial"].toString(), "SN/1+#");
    EXPECT_EQ(id["model"].toString(), "Model 7");
    EXPECT_EQ(id["link"].toString(), "udp 127.0.0.2:5025");
    EXPECT_EQ(id["session"].toString().toStdString(), stem(journal.file_path()));
    // "online" went out on each connection, before the readings.
    int online = 0;
    for (const MqttMessage& m : messages)
        online += m.topic == "telvane/SN_1__/status" && m.payload == "online";
    EXPECT_GE(online, 2);
}

// A run that ended while the broker was away leaves its readings unacknowledged in its
// journal; the next run sends them first, then its own.
TEST(MqttDelivery, TheNextRunSendsAnEarlierRunsBacklogFirst) {
    MqttBroker broker; // not started yet: the first run never reaches it
    QTemporaryDir dir;
    std::string earlier_path;
    {
        SessionJournal journal(dir.path(), {"telvane-test", "1"});
        journal.set_value(QStringLiteral("serial"), QStringLiteral("EARLY"));
        MqttPublisher publisher({broker.url("/lab"), "", dir.path().toStdString(), "t"}, &journal);
        for (std::int64_t i = 1; i <= 500; ++i)
            journal.add(reading(i).view(), i, RecordSource::live);
        ASSERT_TRUE(wait_until([&] { return journal.committed() == 500; }, 5000));
        EXPECT_EQ(publisher.status().waiting, 500);
        earlier_path = journal.file_path().toStdString();
        // Destroyed without finish(), then the journal ends: the program stopped.
    }
    EXPECT_EQ(session_value(earlier_path, "published"), "0");
    QThread::msleep(1100); // the next journal's name is a second later

    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port(), "lab/#");
    ASSERT_TRUE(sub.wait_ready());
    SessionJournal journal(dir.path(), {"telvane-test", "1"});
    for (std::int64_t i = 1; i <= 300; ++i)
        journal.add(reading(i + 1000).view(), i, RecordSource::live);
    ASSERT_TRUE(wait_until([&] { return journal.committed() == 300; }, 5000));
    MqttPublisher publisher({broker.url("/lab"), "", dir.path().toStdString(), "t"}, &journal);
    publisher.set_identity({"M", "X", "NOW", ""}, "serial");
    EXPECT_TRUE(publisher.finish(30000));
    journal.finish();
    EXPECT_EQ(session_value(earlier_path, "published"), "500");
    EXPECT_EQ(session_value(journal.file_path().toStdString(), "published"), "300");

    ASSERT_TRUE(sub.wait_for(
        [&](const std::vector<MqttMessage>& m) {
            return first_arrivals(m, "lab/NOW/reading").size() >= 300;
        },
        20000));
    const auto messages = sub.messages();
    const auto early = first_arrivals(messages, "lab/EARLY/reading");
    ASSERT_TRUE(seqs_are_one_to(early, 500));
    EXPECT_TRUE(seqs_are_one_to(first_arrivals(messages, "lab/NOW/reading"), 300));
    const auto early_rows = journal_rows(earlier_path);
    for (const auto& [seq, o] : early)
        expect_matches_journal(o, early_rows.at(seq), stem(QString::fromStdString(earlier_path)),
                               seq);
    // The backlog went first: its last reading came before the first of the new run.
    std::size_t last_early = 0, first_now = messages.size();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].topic == "lab/EARLY/reading")
            last_early = i;
        if (messages[i].topic == "lab/NOW/reading")
            first_now = std::min(first_now, i);
    }
    EXPECT_LT(last_early, first_now);
    EXPECT_EQ(mqtt_retained(broker.port(), "lab/NOW/status"), "offline");
}

// Without a journal, readings wait in memory, in order; a full queue drops the oldest.
TEST(MqttDelivery, WithoutAJournalReadingsWaitInMemory) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    MqttPublisher publisher({broker.url(), "", "", "t"}, nullptr);
    publisher.set_identity({"M", "X", "MEM", ""}, "serial");
    for (std::int64_t i = 1; i <= 5000; ++i)
        publisher.add(reading(i).view(), i, RecordSource::live);
    EXPECT_TRUE(publisher.finish(30000));
    EXPECT_EQ(publisher.status().dropped, 0);
    ASSERT_TRUE(sub.wait_for(
        [](const std::vector<MqttMessage>& m) {
            return first_arrivals(m, "telvane/MEM/reading").size() >= 5000;
        },
        20000));
    const auto got = first_arrivals(sub.messages(), "telvane/MEM/reading");
    ASSERT_TRUE(seqs_are_one_to(got, 5000));
    EXPECT_TRUE(got.front().second["session"].isNull());
    EXPECT_EQ(got[41].second["index"].toInteger(), 42);
    EXPECT_EQ(got[41].second["main_text"].toString(), "42");
}

TEST(MqttDelivery, AFullMemoryQueueDropsTheOldestAndCountsThem) {
    // The subscriber's session outlives a broker restart, so it gets what is sent before it
    // has reconnected.
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    broker.kill();

    MqttPublisher publisher({broker.url(), "", "", "t"}, nullptr);
    publisher.set_identity({"M", "X", "FULL", ""}, "serial");
    constexpr std::int64_t kOver = 25;
    for (std::int64_t i = 1; i <= MqttPublisher::kMemoryQueue + kOver; ++i)
        publisher.add(reading(i).view(), i, RecordSource::live);
    EXPECT_EQ(publisher.status().dropped, kOver);
    EXPECT_EQ(publisher.status().waiting, MqttPublisher::kMemoryQueue);

    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(sub.wait_for(
        [](const std::vector<MqttMessage>& m) {
            return !first_arrivals(m, "telvane/FULL/reading").empty();
        },
        10000));
    const auto first = first_arrivals(sub.messages(), "telvane/FULL/reading").front();
    EXPECT_EQ(first.second["index"].toInteger(), kOver + 1);
    EXPECT_EQ(first.first, kOver + 1) << first.second["main_text"].toString().toStdString();
}

// How many times each seq of `topic` arrived.
std::map<std::int64_t, int> arrivals(const std::vector<MqttMessage>& messages,
                                     const std::string& topic) {
    std::map<std::int64_t, int> count;
    for (const MqttMessage& m : messages)
        if (m.topic == topic)
            ++count[json(m.payload)["seq"].toInteger()];
    return count;
}

// A publisher that takes over a journal another one published (the window does this when its
// settings change mid-run) goes on where that one stopped: each reading goes out once.
TEST(MqttDelivery, APublisherThatTakesOverAJournalSendsNothingTwice) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    QTemporaryDir dir;
    SessionJournal journal(dir.path(), {"telvane-test", "1"});
    const MqttPublisher::Settings settings{broker.url(), "", dir.path().toStdString(), "t"};
    {
        MqttPublisher first(settings, &journal);
        first.set_identity({"M", "X", "TAKE", ""}, "serial");
        for (std::int64_t i = 1; i <= 300; ++i)
            journal.add(reading(i).view(), i, RecordSource::live);
        ASSERT_TRUE(first.finish(30000));
    }
    MqttPublisher second(settings, &journal);
    second.set_identity({"M", "X", "TAKE", ""}, "serial");
    for (std::int64_t i = 301; i <= 500; ++i)
        journal.add(reading(i).view(), i, RecordSource::live);
    EXPECT_TRUE(second.finish(30000));
    EXPECT_EQ(second.status().published, 200);
    journal.finish();
    EXPECT_EQ(session_value(journal.file_path().toStdString(), "published"), "500");

    const std::string topic = "telvane/TAKE/reading";
    ASSERT_TRUE(
        sub.wait_for([&](const auto& m) { return first_arrivals(m, topic).size() >= 500; }, 20000));
    QThread::msleep(1000); // time for any repeat to come after
    const auto count = arrivals(sub.messages(), topic);
    ASSERT_EQ(count.size(), 500u);
    for (const auto& [seq, n] : count)
        EXPECT_EQ(n, 1) << "seq " << seq;
}

// Readings that came before the instrument was identified wait; nothing is published under a
// serial that is none (no retained status or identity of "unknown"), and once the
// identification comes they all go out under its serial.
TEST(MqttDelivery, NothingIsPublishedBeforeTheInstrumentIsIdentified) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    MqttPublisher publisher({broker.url(), "", "", "t"}, nullptr);
    publisher.set_identity({"", "", "", ""}, "udp 127.0.0.2:5025"); // the link alone
    for (std::int64_t i = 1; i <= 100; ++i)
        publisher.add(reading(i).view(), i, RecordSource::live);
    QThread::msleep(2000);
    EXPECT_FALSE(publisher.status().connected);
    EXPECT_EQ(publisher.status().waiting, 100);
    EXPECT_TRUE(sub.messages().empty());

    publisher.set_identity({"M", "X", "LATE", ""}, "udp 127.0.0.2:5025");
    EXPECT_TRUE(publisher.finish(30000));
    ASSERT_TRUE(sub.wait_for(
        [](const auto& m) { return first_arrivals(m, "telvane/LATE/reading").size() >= 100; },
        20000));
    EXPECT_TRUE(seqs_are_one_to(first_arrivals(sub.messages(), "telvane/LATE/reading"), 100));
    for (const MqttMessage& m : sub.messages())
        EXPECT_EQ(m.topic.rfind("telvane/LATE/", 0), 0u) << m.topic;
    EXPECT_FALSE(mqtt_retained(broker.port(), "telvane/unknown/status"));
    EXPECT_FALSE(mqtt_retained(broker.port(), "telvane/unknown/identity"));
}

// A publisher finished while the broker is away hands what waits in memory to the next one,
// which sends it first and numbers its own readings on from there.
TEST(MqttDelivery, WaitingReadingsGoOnToTheNextPublisher) {
    MqttBroker broker; // away at first
    MqttPublisher::Waiting waiting;
    {
        MqttPublisher first({broker.url(), "", "", "t"}, nullptr);
        first.set_identity({"M", "X", "NEXT", ""}, "serial");
        for (std::int64_t i = 1; i <= 120; ++i)
            first.add(reading(i).view(), i, RecordSource::live);
        EXPECT_FALSE(first.finish(200));
        EXPECT_EQ(first.status().waiting, 120);
        waiting = first.take_waiting();
        EXPECT_EQ(first.status().waiting, 0);
    }
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    MqttPublisher second({broker.url(), "", "", "t"}, nullptr, std::move(waiting));
    second.set_identity({"M", "X", "NEXT", ""}, "serial");
    EXPECT_EQ(second.status().waiting, 120);
    for (std::int64_t i = 121; i <= 200; ++i)
        second.add(reading(i).view(), i, RecordSource::live);
    EXPECT_TRUE(second.finish(30000));
    ASSERT_TRUE(sub.wait_for(
        [](const auto& m) { return first_arrivals(m, "telvane/NEXT/reading").size() >= 200; },
        20000));
    const auto got = first_arrivals(sub.messages(), "telvane/NEXT/reading");
    ASSERT_TRUE(seqs_are_one_to(got, 200));
    for (const auto& [seq, o] : got)
        EXPECT_EQ(o["index"].toInteger(), seq);
}

// The journal fills the disk while the broker is away; the publisher is then replaced (the
// window does so when its settings change). Every reading reaches the broker once it is back,
// in one session without a gap: those the journal committed from its file, the batch that
// failed and the later ones from memory, through both publishers.
TEST(MqttDelivery, AfterAJournalFaultReadingsGoOnWithoutAGapThroughTheNextPublisher) {
    MqttBroker broker; // away at first
    QTemporaryDir dir;
    SessionJournal journal(dir.path(), {"telvane-test", "1"});
    journal.set_value(QStringLiteral("serial"), QStringLiteral("FAIL"));
    const MqttPublisher::Settings settings{broker.url(), "", dir.path().toStdString(), "t"};
    std::int64_t i = 0;
    std::int64_t committed = 0;
    MqttPublisher::Waiting waiting;
    {
        MqttPublisher first(settings, &journal);
        first.set_identity({"M", "X", "FAIL", ""}, "serial");
        bool handed = false;
        // As the logger does: the first reading the journal refuses hands the rest over.
        const auto feed = [&](int n) {
            for (int k = 0; k < n; ++k) {
                const Feed f = reading(++i);
                if (!handed && !journal.add(f.view(), i, RecordSource::live)) {
                    handed = true;
                    first.journal_failed(journal.take_unwritten());
                }
                if (handed)
                    first.add(f.view(), i, RecordSource::live);
            }
        };
        feed(300);
        ASSERT_TRUE(journal.wait_committed(5000));
        {
            FileSizeLimit full(256 * 1024);
            ASSERT_TRUE(full.ok());
            while (!journal.has_failed() && i < 300000) {
                feed(500);
                QThread::msleep(10);
            }
            ASSERT_TRUE(journal.has_failed());
        }
        feed(100);
        committed = journal.committed();
        ASSERT_GE(committed, 300);
        ASSERT_LE(committed, i - 100);
        EXPECT_EQ(first.status().waiting, i);
        EXPECT_EQ(first.status().in_memory, i - committed);
        EXPECT_FALSE(first.finish(200));
        waiting = first.take_waiting();
    }

    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    MqttPublisher second(settings, nullptr, std::move(waiting));
    second.set_identity({"M", "X", "FAIL", ""}, "serial");
    for (int k = 0; k < 100; ++k) {
        ++i;
        second.add(reading(i).view(), i, RecordSource::live);
    }
    EXPECT_TRUE(second.finish(60000));
    EXPECT_EQ(second.status().dropped, 0);
    journal.finish();
    const std::string path = journal.file_path().toStdString();
    EXPECT_EQ(session_value(path, "published"), std::to_string(committed));
    EXPECT_NE(session_value(path, "ended"), "(none)");

    const std::string topic = "telvane/FAIL/reading";
    ASSERT_TRUE(sub.wait_for(
        [&](const auto& m) { return std::int64_t(first_arrivals(m, topic).size()) >= i; }, 30000));
    const auto got = first_arrivals(sub.messages(), topic);
    ASSERT_TRUE(seqs_are_one_to(got, i)) << got.size() << " of " << i;
    for (const auto& [seq, o] : got) {
        EXPECT_EQ(o["index"].toInteger(), seq);
        EXPECT_EQ(o["session"].toString().toStdString(), stem(journal.file_path()));
    }
}

} // namespace
