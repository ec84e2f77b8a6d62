// Publishing switched on in the window, against a broker of the test's own that is killed for
// five seconds while the simulator streams: every reading of the journal reaches an independent
// subscriber, in order, with the journal's values.
#include "app/publish_dialog.h"
#include "e2e/e2e_window.h"
#include "publish/mqtt_publisher.h"
#include "support/mqtt_broker.h"
#include "support/sqlite_reader.h"

#include <QFile>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace {

class PublishWindow : public E2eWindow {
protected:
    void SetUp() override {
        QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi")).clear();
    }

    // Set > "Publish readings (MQTT)...", filled in and confirmed as a user does.
    void switch_on(const QString& url) {
        menu("Mni_Publish");
        PublishDialog* d = form->publish_dialog();
        ASSERT_NE(d, nullptr);
        QLineEdit* edit = d->findChild<QLineEdit*>(QStringLiteral("edt_mqtt_url"));
        edit->setFocus();
        QTest::keyClicks(edit, url);
        d->findChild<QCheckBox*>(QStringLiteral("chk_mqtt_on"))->setChecked(true);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btn_mqtt_ok")),
                          Qt::LeftButton);
        ASSERT_TRUE(dialogs.boxes.empty());
        ASSERT_NE(form->publisher(), nullptr);
    }
    QString status_line() { return find<QLabel>("lbl_mqtt_status")->text(); }

    // The reading messages of the simulator's serial number, each (session, seq) at its first
    // arrival, in arrival order: a reading sent again after an outage may come twice.
    static std::vector<QJsonObject> first_arrivals(const MqttCollector& sub) {
        std::vector<QJsonObject> out;
        std::set<std::pair<QString, qint64>> seen;
        for (const MqttMessage& m : sub.messages()) {
            if (m.topic != "telvane/0451207/reading")
                continue;
            const QJsonObject o =
                QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
            if (seen.insert({o[QLatin1String("session")].toString(),
                             o[QLatin1String("seq")].toInteger()})
                    .second)
                out.push_back(o);
        }
        return out;
    }
    // Waits until `n` reading messages have reached the subscriber: the broker has taken them
    // from the publisher before it hands them on.
    static bool wait_readings(MqttCollector& sub, qint64 n) {
        return sub.wait_for(
            [n](const std::vector<MqttMessage>& m) {
                return std::count_if(m.begin(), m.end(), [](const MqttMessage& x) {
                           return x.topic == "telvane/0451207/reading";
                       }) >= n;
            },
            10000);
    }
    static std::vector<qint64> seqs(const std::vector<QJsonObject>& messages) {
        std::vector<qint64> out;
        for (const QJsonObject& o : messages)
            out.push_back(o[QLatin1String("seq")].toInteger());
        return out;
    }
    // The seqs of readings that came from a journal (they name its session) and of those that
    // came from memory, in the order they arrived.
    struct SeqsBySource {
        std::vector<qint64> journal, memory;
    };
    static SeqsBySource seqs_by_source(const std::vector<QJsonObject>& messages) {
        SeqsBySource out;
        for (const QJsonObject& o : messages)
            (o[QLatin1String("session")].isNull() ? out.memory : out.journal)
                .push_back(o[QLatin1String("seq")].toInteger());
        return out;
    }
    static std::vector<qint64> one_to(qint64 n) {
        std::vector<qint64> out(std::size_t(std::max<qint64>(n, 0)));
        std::iota(out.begin(), out.end(), 1);
        return out;
    }
    // Waits until the publisher has nothing left to send.
    bool all_sent(int ms) {
        return wait_for(
            [&] {
                const MqttPublisher::Status s = form->publisher()->status();
                return s.connected && s.waiting == 0;
            },
            ms);
    }
    static QString prefix_of(const QString& text) {
        return text.left(text.indexOf(QLatin1String("%1")));
    }
};

TEST_F(PublishWindow, EveryJournaledReadingReachesTheBrokerAcrossARestart) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    const QString folder = dir.filePath(QStringLiteral("sessions"));
    ASSERT_NO_FATAL_FAILURE(start({"--udp", "--sequence", "--rate", "50"}, folder));
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(switch_on(QString::fromStdString(broker.url())));
    ASSERT_NO_FATAL_FAILURE(quick_start(20));
    ASSERT_TRUE(wait_for([&] { return form->publisher()->status().connected; }, 10000));
    // The line follows twice a second; the connection came with Check, moments ago.
    EXPECT_TRUE(wait_for([&] { return status_line().startsWith(prefix_of(v.text(173))); }, 2000))
        << status_line().toStdString();

    // Five seconds without a broker: the readings go on, and wait.
    broker.kill();
    const int rows_at_kill = rows();
    QTest::qWait(5000);
    EXPECT_GT(rows(), rows_at_kill + 100);
    const MqttPublisher::Status away = form->publisher()->status();
    EXPECT_FALSE(away.connected);
    EXPECT_GT(away.waiting, 0);
    EXPECT_TRUE(status_line().startsWith(QLatin1String("MQTT: not connected")))
        << status_line().toStdString();

    ASSERT_TRUE(broker.start());
    QTest::qWait(2000);
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    ASSERT_TRUE(all_sent(30000)) << status_line().toStdString();
    EXPECT_TRUE(wait_for([&] { return status_line() == v.text(173).arg(0); }, 2000))
        << status_line().toStdString();
    ASSERT_TRUE(form->close());

    const QStringList files = QDir(folder).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QJsonArray journaled = sqlite_rows(
        QDir(folder).filePath(files.first()),
        "SELECT seq, idx, time, main, main_value, main_function, sub, sub_value, sub_function, "
        "third, third_function, source FROM reading ORDER BY seq");
    ASSERT_GT(journaled.size(), rows_at_kill + 100);

    ASSERT_TRUE(wait_readings(sub, journaled.size()));
    const std::vector<QJsonObject> arrived = first_arrivals(sub);
    ASSERT_EQ(seqs(arrived), one_to(journaled.size()));

    const std::pair<const char*, const char*> texts[] = {{"time", "time"},
                                                         {"main", "main_text"},
                                                         {"main_function", "main_function"},
                                                         {"sub", "sub_text"},
                                                         {"sub_function", "sub_function"},
                                                         {"third", "third_text"},
                                                         {"third_function", "third_function"}};
    for (const QJsonValue& row_value : journaled) {
        const QJsonObject row = row_value.toObject();
        const qint64 seq = row[QLatin1String("seq")].toInteger();
        SCOPED_TRACE(seq);
        const QJsonObject& o = arrived[std::size_t(seq - 1)];
        EXPECT_EQ(o[QLatin1String("index")].toInteger(), row[QLatin1String("idx")].toInteger());
        for (const auto& [column, key] : texts)
            EXPECT_EQ(o[QLatin1String(key)].toString(), row[QLatin1String(column)].toString())
                << key;
        for (const char* value : {"main_value", "sub_value"}) {
            const QString key = QString::fromLatin1(value).remove(QLatin1String("_value"));
            EXPECT_EQ(o[key].isNull(), row[QLatin1String(value)].isNull()) << value;
            EXPECT_EQ(o[key].toDouble(), row[QLatin1String(value)].toDouble()) << value;
        }
        EXPECT_EQ(o[QLatin1String("source")].toString(), QStringLiteral("live"));
    }

    // The identification and the link went out as well; the clean end said "offline".
    const std::optional<std::string> identity =
        mqtt_retained(broker.port(), "telvane/0451207/identity");
    ASSERT_TRUE(identity.has_value());
    const QJsonObject id = QJsonDocument::fromJson(QByteArray::fromStdString(*identity)).object();
    EXPECT_EQ(id[QLatin1String("model")].toString(), QStringLiteral("TDL-20"));
    EXPECT_EQ(id[QLatin1String("link")].toString(),
              QStringLiteral("udp 127.0.0.2:%1").arg(udp_port));
    EXPECT_EQ(mqtt_retained(broker.port(), "telvane/0451207/status"), "offline");
}

// Without a journal the window hands every reading to the publisher itself: they arrive with the
// table's texts, counted from 1.
TEST_F(PublishWindow, WithoutAJournalTheWindowHandsOverEveryReading) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    ASSERT_NO_FATAL_FAILURE(start({"--udp", "--sequence", "--rate", "50"}));
    ASSERT_EQ(form->journal(), nullptr);
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(switch_on(QString::fromStdString(broker.url())));
    ASSERT_NO_FATAL_FAILURE(quick_start(40));
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    ASSERT_TRUE(all_sent(10000)) << status_line().toStdString();
    ASSERT_TRUE(wait_readings(sub, rows()));
    const std::vector<QJsonObject> arrived = first_arrivals(sub);
    ASSERT_EQ(seqs(arrived), one_to(rows()));
    for (int r = 1; r <= rows(); ++r) {
        SCOPED_TRACE(r);
        const QJsonObject& o = arrived[std::size_t(r - 1)];
        EXPECT_EQ(QString::number(o[QLatin1String("index")].toInteger()), cell(r, Col::ColIndex));
        EXPECT_EQ(o[QLatin1String("time")].toString(), cell(r, Col::ColTime));
        EXPECT_EQ(o[QLatin1String("main_text")].toString(), cell(r, Col::ColMain));
        EXPECT_EQ(o[QLatin1String("session")], QJsonValue(QJsonValue::Null));
    }
}

// The journal switched off while publishing: the readings journaled until then still go out from
// the journal, and those after it from memory, counted from 1 again.
TEST_F(PublishWindow, TheJournalSwitchHandsPublishingOverToMemory) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    ASSERT_NO_FATAL_FAILURE(
        start({"--udp", "--sequence", "--rate", "50"}, dir.filePath(QStringLiteral("sessions"))));
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(switch_on(QString::fromStdString(broker.url())));
    ASSERT_NO_FATAL_FAILURE(quick_start(30));
    const int journaled = rows(); // the switch acts between two receive steps
    menu("Mni_Journal");
    ASSERT_EQ(form->journal(), nullptr);
    ASSERT_NE(form->publisher(), nullptr);
    ASSERT_TRUE(wait_rows(journaled + 30));
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    ASSERT_TRUE(all_sent(10000)) << status_line().toStdString();
    ASSERT_TRUE(wait_readings(sub, rows()));

    const SeqsBySource arrived = seqs_by_source(first_arrivals(sub));
    EXPECT_EQ(arrived.journal, one_to(journaled));
    EXPECT_EQ(arrived.memory, one_to(rows() - journaled));
}

// The journal cannot even make its folder: the readings it took before it failed and every
// later one still reach the broker, numbered from 1, with the table's values, none dropped.
TEST_F(PublishWindow, AJournalThatFailsLosesNoReadingToTheBroker) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    QFile blocker(dir.filePath(QStringLiteral("blocker"))); // a file where the folder would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ASSERT_NO_FATAL_FAILURE(
        start({"--udp", "--sequence", "--rate", "50"}, dir.filePath(QStringLiteral("blocker/s"))));
    ASSERT_NE(form->journal(), nullptr);
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(switch_on(QString::fromStdString(broker.url())));
    ASSERT_NO_FATAL_FAILURE(quick_start(40));
    ASSERT_TRUE(wait_for([&] { return !dialogs.boxes.empty(); }, 5000)); // the journal's warning
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    ASSERT_TRUE(all_sent(30000)) << status_line().toStdString();
    EXPECT_TRUE(wait_for([&] { return status_line() == v.text(173).arg(0); }, 2000))
        << status_line().toStdString();

    ASSERT_TRUE(wait_readings(sub, rows()));
    const std::vector<QJsonObject> arrived = first_arrivals(sub);
    ASSERT_EQ(seqs(arrived), one_to(rows()));
    for (int r = 1; r <= rows(); ++r) {
        SCOPED_TRACE(r);
        const QJsonObject& o = arrived[std::size_t(r - 1)];
        EXPECT_EQ(QString::number(o[QLatin1String("index")].toInteger()), cell(r, Col::ColIndex));
        EXPECT_EQ(o[QLatin1String("main_text")].toString(), cell(r, Col::ColMain));
    }
}

// Readings wait in memory while the broker is away; the user then switches the journal on,
// which makes a new publisher: the waiting readings go to it and reach the broker first, then
// the journal's.
TEST_F(PublishWindow, SwitchingTheJournalOnKeepsTheReadingsWaitingInMemory) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port()); // its session outlives the broker's restart
    ASSERT_TRUE(sub.wait_ready());
    broker.kill();
    ASSERT_NO_FATAL_FAILURE(
        start({"--udp", "--sequence", "--rate", "50"}, dir.filePath(QStringLiteral("sessions"))));
    menu("Mni_Journal"); // off
    ASSERT_EQ(form->journal(), nullptr);
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(switch_on(QString::fromStdString(broker.url())));
    ASSERT_NO_FATAL_FAILURE(quick_start(40));
    const int in_memory = rows(); // the switch acts between two receive steps
    menu("Mni_Journal");          // on
    ASSERT_NE(form->journal(), nullptr);
    ASSERT_NE(form->publisher(), nullptr);
    EXPECT_GE(form->publisher()->status().waiting, in_memory);
    ASSERT_TRUE(wait_rows(in_memory + 30));
    ASSERT_TRUE(broker.start());
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    ASSERT_TRUE(all_sent(30000)) << status_line().toStdString();
    EXPECT_TRUE(wait_for([&] { return status_line() == v.text(173).arg(0); }, 2000))
        << status_line().toStdString();
    ASSERT_TRUE(wait_readings(sub, rows()));

    const SeqsBySource arrived = seqs_by_source(first_arrivals(sub));
    EXPECT_EQ(arrived.memory, one_to(in_memory));
    EXPECT_EQ(arrived.journal, one_to(rows() - in_memory));
}

// Publishing is on from the start, before a port is open and before Check: nothing is left
// on the broker under a serial that is none, only under the instrument's own.
TEST_F(PublishWindow, NothingIsRetainedUnderAnUnknownSerial) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    ASSERT_NO_FATAL_FAILURE(start({"--udp", "--sequence", "--rate", "50"}));
    ASSERT_NO_FATAL_FAILURE(switch_on(QString::fromStdString(broker.url())));
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    QTest::qWait(1500); // the port is open, the instrument not yet identified
    ASSERT_NO_FATAL_FAILURE(quick_start(10));
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    ASSERT_TRUE(all_sent(30000)) << status_line().toStdString();
    ASSERT_TRUE(form->close());
    EXPECT_EQ(mqtt_retained(broker.port(), "telvane/0451207/status"), "offline");
    EXPECT_TRUE(mqtt_retained(broker.port(), "telvane/0451207/identity").has_value());
    EXPECT_EQ(mqtt_retained(broker.port(), "telvane/unknown/status"), std::nullopt);
    EXPECT_EQ(mqtt_retained(broker.port(), "telvane/unknown/identity"), std::nullopt);
}

} // namespace
