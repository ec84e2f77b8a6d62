// Publishing switched on in the window, against a broker of the test's own that is killed for
// five seconds while the simulator streams: every reading of the journal reaches an independent
// subscriber, in order, with the journal's values.
#include "app/publish_dialog.h"
#include "e2e/e2e_window.h"
#include "publish/mqtt_publisher.h"
#include "support/mqtt_broker.h"
#include "support/sqlite_reader.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <map>
#include <numeric>
#include <optional>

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
    EXPECT_TRUE(status_line().startsWith(prefix_of(v.text(173)))) << status_line().toStdString();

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
    ASSERT_TRUE(wait_for(
        [&] {
            const MqttPublisher::Status s = form->publisher()->status();
            return s.connected && s.waiting == 0;
        },
        30000))
        << status_line().toStdString();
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

    // Each seq the first time it arrives; a reading sent again after the outage may come twice.
    const std::string topic = "telvane/0451207/reading";
    std::vector<qint64> first_arrivals;
    std::map<qint64, QJsonObject> arrived;
    for (const MqttMessage& m : sub.messages()) {
        if (m.topic != topic)
            continue;
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
        const qint64 seq = o[QLatin1String("seq")].toInteger();
        if (arrived.emplace(seq, o).second)
            first_arrivals.push_back(seq);
    }
    std::vector<qint64> expected(std::size_t(journaled.size()));
    std::iota(expected.begin(), expected.end(), 1);
    ASSERT_EQ(first_arrivals, expected);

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
        const QJsonObject& o = arrived.at(seq);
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

} // namespace
