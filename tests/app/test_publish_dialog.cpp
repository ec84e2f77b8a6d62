// Set > "Publish readings (MQTT)...": what the dialog refuses and why, what it keeps for the
// next run, and the publishing line in the status bar beside the notice of an interrupted run.
#include "app/publish_dialog.h"
#include "publish/mqtt_publisher.h"
#include "support/form_fixture.h"
#include "support/journal_files.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTcpServer>
#include <QToolButton>

namespace {

class PublishDialogTest : public ::testing::Test, public FormFixture {
protected:
    void SetUp() override {
        // Each case starts from no stored choice, whatever ran before it in this program.
        QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi")).clear();
    }

    PublishDialog* open_dialog() {
        form->findChild<QAction*>(QStringLiteral("Mni_Publish"))->trigger();
        PublishDialog* d = form->publish_dialog();
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_TRUE(d->isVisible());
        }
        return d;
    }
    template <class T> T* in_dialog(const char* name) {
        T* w = form->publish_dialog()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Fills the dialog as a user does and presses OK.
    void enter(const QString& url, bool on, const QString& ca = {}) {
        in_dialog<QLineEdit>("edt_mqtt_url")->setText(url);
        in_dialog<QLineEdit>("edt_mqtt_ca")->setText(ca);
        in_dialog<QCheckBox>("chk_mqtt_on")->setChecked(on);
        QTest::mouseClick(in_dialog<QPushButton>("btn_mqtt_ok"), Qt::LeftButton);
    }
    static QString reason(const char* url) {
        return QString::fromStdString(MqttPublisher::check_url(url));
    }
    QLabel* status_line() const { return form->findChild<QLabel*>("lbl_mqtt_status"); }

    // A loopback port on which no broker answers.
    static quint16 closed_port() {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort();
    }
};

// An address the publisher cannot use is told with the publisher's own reason, and the dialog
// stays open with nothing kept; an empty address passes only while publishing stays off.
TEST_F(PublishDialogTest, AnAddressThePublisherRefusesKeepsTheDialogOpen) {
    ASSERT_NO_FATAL_FAILURE(open_form());
    struct Case {
        const char* url;
        bool on;
        const char* named = ""; // what the warning names
    };
    // A prefix with a character that brokers refuse in a topic (U+0085, NEXT LINE) is refused
    // here, where it is typed, rather than by the broker once publishing runs.
    for (const Case c :
         {Case{"", true}, Case{"http://broker.example", true}, Case{"http://broker.example", false},
          Case{"mqtt://", true}, Case{"mqtt://broker.example/lab\u0085x", true, "U+0085"}}) {
        SCOPED_TRACE(c.url);
        ASSERT_FALSE(reason(c.url).isEmpty()); // the cases are ones the publisher refuses
        dialogs.boxes.clear();
        PublishDialog* d = open_dialog();
        ASSERT_NE(d, nullptr);
        enter(QString::fromUtf8(c.url), c.on);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, "warning");
        EXPECT_EQ(dialogs.boxes[0].text, v.text(169).arg(reason(c.url)));
        EXPECT_TRUE(dialogs.boxes[0].text.contains(QLatin1String(c.named)))
            << dialogs.boxes[0].text.toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi"))
                         .contains(QStringLiteral("mqtt/url")));
        d->reject();
    }
    // Off and without an address there is nothing to check.
    dialogs.boxes.clear();
    PublishDialog* d = open_dialog();
    enter(QString(), false);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(form->publisher(), nullptr);
}

TEST_F(PublishDialogTest, ACaFileThatCannotBeReadIsRefused) {
    ASSERT_NO_FATAL_FAILURE(open_form());
    PublishDialog* d = open_dialog();
    const QString missing = dir.filePath(QStringLiteral("no-such-ca.pem"));
    enter(QStringLiteral("mqtts://broker.example/bench"), false, missing);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, v.text(170).arg(missing));
    EXPECT_TRUE(d->isVisible());

    // Browse goes through the window's file dialog, starting from the field's file.
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    dialogs.answers.push_back({true, ca});
    QTest::mouseClick(in_dialog<QPushButton>("btn_mqtt_ca"), Qt::LeftButton);
    ASSERT_EQ(dialogs.file_dialogs_seen.size(), 1u);
    EXPECT_EQ(dialogs.file_dialogs_seen[0].file_name, missing);
    EXPECT_EQ(in_dialog<QLineEdit>("edt_mqtt_ca")->text(), ca);
    QTest::mouseClick(in_dialog<QPushButton>("btn_mqtt_ok"), Qt::LeftButton);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(d->isVisible());
}

// OK keeps the three values for the next run, which starts publishing from them; Cancel
// keeps nothing. The status line shows while publishing is on, and only then.
TEST_F(PublishDialogTest, TheChoiceIsKeptForTheNextRun) {
    const QString url = QStringLiteral("mqtt://bench:secret@127.0.0.1:%1/lab").arg(closed_port());
    ASSERT_NO_FATAL_FAILURE(open_form());
    open_dialog();
    enter(url, true);
    ASSERT_TRUE(dialogs.boxes.empty());
    ASSERT_NE(form->publisher(), nullptr);
    ASSERT_NE(status_line(), nullptr);
    EXPECT_FALSE(status_line()->isHidden());

    open_dialog();
    in_dialog<QLineEdit>("edt_mqtt_url")->setText(QStringLiteral("mqtt://elsewhere"));
    QTest::mouseClick(in_dialog<QPushButton>("btn_mqtt_cancel"), Qt::LeftButton);

    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    ASSERT_NE(form->publisher(), nullptr); // on from the start
    EXPECT_FALSE(status_line()->isHidden());
    open_dialog();
    EXPECT_EQ(in_dialog<QLineEdit>("edt_mqtt_url")->text(), url);
    EXPECT_TRUE(in_dialog<QCheckBox>("chk_mqtt_on")->isChecked());
    enter(url, false);
    EXPECT_EQ(form->publisher(), nullptr);
    EXPECT_TRUE(status_line()->isHidden());

    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    EXPECT_EQ(form->publisher(), nullptr);
    EXPECT_EQ(status_line(), nullptr);
}

// Without a broker the line says so, with the reason once the publisher knows one, in the
// window's language; it stays in the bar when the notice of an interrupted run is dismissed.
TEST_F(PublishDialogTest, TheStatusLineOutlivesTheDismissedNotice) {
    QTemporaryDir sessions;
    write_journal(sessions.path(), {{"10:05:07.7", "1.0", "DCV", "", "", "", "", 1.0, 0.0}})
        .reset(); // without its clean end: an interrupted run
    ASSERT_NO_FATAL_FAILURE(open_form({.journal_folder = sessions.path()}));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* notice = find<QLabel>("lbl_journal_notice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());

    open_dialog();
    enter(QStringLiteral("mqtt://127.0.0.1:%1").arg(closed_port()), true);
    ASSERT_NE(status_line(), nullptr);
    EXPECT_TRUE(status_line()->isVisible());
    const QString refused = v.text(175).left(v.text(175).indexOf(QLatin1String("%1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status_line()->text().startsWith(refused); }, 5000))
        << status_line()->text().toStdString();

    QTest::mouseClick(find<QToolButton>("btn_journal_notice_close"), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(status_line()->isVisible());
    EXPECT_TRUE(form->statusBar()->isVisible());

    form->findChild<QAction*>(QStringLiteral("lan_04"))->trigger();
    const QString german = v.text(175).left(v.text(175).indexOf(QLatin1String("%1")));
    EXPECT_TRUE(status_line()->text().startsWith(german)) << status_line()->text().toStdString();
    EXPECT_NE(german, refused);
    open_dialog();
    EXPECT_EQ(form->publish_dialog()->windowTitle(), v.text(163));
    EXPECT_EQ(in_dialog<QLabel>("lbl_mqtt_hint")->text(), v.text(168));
    EXPECT_TRUE(v.text(168).contains(QLatin1String("TELVANE_MQTT_PASSWORD")));

    // Off again: the line and the bar go.
    enter(QString(), false);
    EXPECT_FALSE(status_line()->isVisible());
    EXPECT_FALSE(form->statusBar()->isVisible());
}

} // namespace
