// Publishing the run's readings to an MQTT broker: Set > "Publish readings (MQTT)...", the
// publisher that goes with the journal, and its line in the status bar.
#include "app/frm_main.h"

#include "app/publish_dialog.h"
#include "app/publish_settings.h"
#include "journal/session_journal.h"
#include "publish/mqtt_publisher.h"
#include "ui_frm_main.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// The session values that make up what the publisher tells about the instrument.
const char* const kIdentityKeys[] = {"manufacturer", "model", "serial", "information"};

QString url_problem(const QString& url) {
    return QString::fromStdString(MqttPublisher::check_url(url.toStdString()));
}

} // namespace

void TForm1::wire_publish() {
    connect(ui_->Mni_Publish, &QAction::triggered, this, &TForm1::Mni_PublishClick);
    mqtt_timer_ = new QTimer(this);
    mqtt_timer_->setObjectName(QStringLiteral("tmr_mqtt_status"));
    // The status is a few counters read under the publisher's lock: twice a second is
    // current enough for a person and costs nothing.
    mqtt_timer_->setInterval(500);
    connect(mqtt_timer_, &QTimer::timeout, this, &TForm1::show_publish_status);
    if (load_publish_settings().on)
        start_publisher();
}

void TForm1::Mni_PublishClick() {
    if (!publish_dialog_) {
        publish_dialog_ = new PublishDialog(v_, *dialogs_, url_problem, this);
        connect(publish_dialog_, &QDialog::accepted, this,
                [this] { apply_publish_settings(publish_dialog_->values()); });
    }
    publish_dialog_->set_values(load_publish_settings());
    // Window-modal without a nested event loop: the readings keep arriving meanwhile.
    publish_dialog_->open();
}

void TForm1::apply_publish_settings(const PublishSettings& s) {
    const PublishSettings before = load_publish_settings();
    save_publish_settings(s);
    if (publisher_ && s == before)
        return;
    finish_publisher(kPublishSwitchMs);
    start_publisher();
}

void TForm1::start_publisher() {
    if (publisher_)
        return;
    const PublishSettings s = load_publish_settings();
    if (!s.on) {
        show_publish_line(false);
        return;
    }
    publish_problem_ = url_problem(s.url);
    if (publish_problem_.isEmpty()) {
        // A journal that has failed keeps nothing more: the readings then wait in memory.
        SessionJournal* journal = journal_ && !journal_->has_failed() ? journal_.get() : nullptr;
        publisher_ = std::make_unique<MqttPublisher>(
            MqttPublisher::Settings{s.url.toStdString(), s.ca_file.toStdString(),
                                    env_.journal_folder.toStdString(), "telvane-scpi"},
            journal, std::move(publish_waiting_));
        publish_waiting_ = {};
        publisher_journal_ = journal;
        for (const char* key : kIdentityKeys) {
            if (!journal_values_.value(QLatin1String(key)).isEmpty()) {
                publish_identity();
                break;
            }
        }
    }
    show_publish_line(true);
}

void TForm1::finish_publisher(int timeout_ms) {
    if (!publisher_)
        return;
    if (identity_pending_)
        publish_identity();
    // The publisher sends what the journal has committed: the last readings first reach the
    // disk (within one commit period), then the broker.
    if (publisher_journal_)
        publisher_journal_->wait_committed(4 * SessionJournal::kCommitMs);
    publisher_->finish(timeout_ms);
    // What is still waiting in memory goes out through the next publisher: a journal or
    // broker switched mid-run loses nothing.
    publish_waiting_ = publisher_->take_waiting();
    publisher_.reset();
    publisher_journal_ = nullptr;
    show_publish_line(false);
}

void TForm1::publish_value(const QString& key) {
    if (!publisher_ || identity_pending_)
        return;
    const bool identity = key == QLatin1String("link") ||
                          std::any_of(std::begin(kIdentityKeys), std::end(kIdentityKeys),
                                      [&key](const char* k) { return key == QLatin1String(k); });
    if (!identity)
        return;
    // Check sets the four fields one after the other: they go out together, once it is done.
    identity_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (identity_pending_)
            publish_identity();
    });
}

void TForm1::publish_identity() {
    identity_pending_ = false;
    if (!publisher_)
        return;
    std::array<std::string, 4> identification;
    for (std::size_t i = 0; i < identification.size(); ++i)
        identification[i] = journal_values_.value(QLatin1String(kIdentityKeys[i])).toStdString();
    publisher_->set_identity(identification,
                             journal_values_.value(QStringLiteral("link")).toStdString());
}

void TForm1::publish_record(const RecordView& r, std::int64_t idx, RecordSource source) {
    // With a journal the publisher reads the journal's readings itself, until it fails.
    if (publisher_ && (!publisher_journal_ || journal_handed_))
        publisher_->add(r, idx, source);
}

void TForm1::journal_failed_for_publisher() {
    if (!journal_ || journal_handed_)
        return;
    journal_handed_ = true;
    // What the journal committed is still published from its file; the publisher takes the
    // records it did not commit and, through publish_record(), every later one.
    const JournalBatch unwritten = journal_->take_unwritten();
    if (publisher_ && (publisher_journal_ == journal_.get() || !publisher_journal_))
        publisher_->journal_failed(unwritten);
}

void TForm1::show_publish_line(bool on) {
    if (on && !mqtt_status_) {
        mqtt_status_ = new QLabel(this);
        mqtt_status_->setObjectName(QStringLiteral("lbl_mqtt_status"));
        mqtt_status_->setTextFormat(Qt::PlainText);
        statusBar()->addPermanentWidget(mqtt_status_);
    }
    if (mqtt_status_)
        mqtt_status_->setVisible(on);
    if (on) {
        show_publish_status();
        mqtt_timer_->start();
    } else {
        mqtt_timer_->stop();
    }
    update_status_bar();
}

void TForm1::show_publish_status() {
    if (!mqtt_status_)
        return;
    if (!publisher_) {
        mqtt_status_->setText(v_.text(175).arg(publish_problem_).arg(0));
        mqtt_status_->setToolTip(mqtt_status_->text());
        return;
    }
    const MqttPublisher::Status s = publisher_->status();
    QString text;
    if (s.connected)
        text = v_.text(173).arg(s.waiting);
    else if (s.error.empty())
        text = v_.text(174).arg(s.waiting);
    else
        text = v_.text(175).arg(QString::fromStdString(s.error)).arg(s.waiting);
    if (s.dropped > 0)
        text += v_.text(176).arg(s.dropped);
    mqtt_status_->setText(text);
    // Beside the notice of an interrupted run the bar may cut a long error short.
    mqtt_status_->setToolTip(text);
}

void TForm1::retranslate_publish() {
    show_publish_status();
    if (publish_dialog_)
        publish_dialog_->retranslate();
}

// The status bar holds the notice of an interrupted run and the publishing line; it shows
// while either is up.
void TForm1::update_status_bar() {
    if (!journal_notice_ && !mqtt_status_)
        return; // no bar is needed, nor made
    const bool notice = journal_notice_ && !notice_dismissed_;
    const bool publishing = mqtt_status_ && !mqtt_status_->isHidden();
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    if (!bar->isHidden() == (notice || publishing))
        return;
    bar->setVisible(notice || publishing);
    if (!bar->isVisibleTo(this) || status_room_)
        return;
    // Before the window takes its size the line adds to the height by itself; once the size
    // is set, the window grows by the line once so that the controls keep their room.
    if (!minimumSize().isNull()) {
        const int h = bar->sizeHint().height();
        setMinimumHeight(minimumHeight() + h);
        resize(width(), height() + h);
    }
    status_room_ = true;
}
