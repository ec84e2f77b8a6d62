/*
 * Runs the logger without a window. It opens a serial or UDP link through LinkSession, identifies
 * the instrument, sets its function when asked and then reads continuously. Each reading comes
 * through LogSink into reading(), which numbers it and hands it to the session journal, the MQTT
 * publisher and the CSV rows on standard output. When the journal fails, hand_over_journal()
 * passes what it did not keep to the publisher, relies on standard output, or ends with exit code
 * 1. Timers drive reconnection, status lines, CSV flushing and the watchdog. stop() sets stopping_
 * and quits the event loop, and finish() closes everything once and returns the exit code.
 */
#include "logger.h"

#include "csv_out.h"
#include "instrument/instrument.h"
#include "instrument/wait.h"
#include "journal/session_journal.h"
#include "link/link_session.h"
#include "link/pcomm.h"
#include "protocol/interpret_rx.h"
#include "protocol/rx_sink.h"
#include "publish/mqtt_publisher.h"
#include "service_notify.h"

#include <QCoreApplication>

#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A status line every 10 s, a reconnect attempt every second, and a CSV flush every 200 ms.
constexpr int kStatusMs = 10'000;
constexpr int kReconnectMs = 1'000;
constexpr int kFlushMs = 200;
// The clean end publishes what still waits for at most this long.
constexpr int kPublishAtEndMs = 5'000;

// The line is flushed at once so that status reaches standard error while the logger runs, not
// only at exit.
void tell(const QString& line) {
    std::fprintf(stderr, "telvane-log: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The interpreter's readings, to the logger; replies and traffic are not kept.
class LogSink : public RxSink {
public:
    explicit LogSink(std::function<void(const RecordView&, RecordSource)> reading)
        : reading_(std::move(reading)) {}
    void show_replies(const QStringList&) override {}
    // Live readings and read-back readings reach the same callback; only RecordSource tells them
    // apart.
    void add_reading(const RecordView& r) override { reading_(r, RecordSource::live); }
    void add_read_back(const RecordView& r) override { reading_(r, RecordSource::read_back); }
    void log_traffic(const QString&) override {}

private:
    std::function<void(const RecordView&, RecordSource)> reading_;
};

} // namespace

Logger::Logger(LogOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // Readings are logged as the instrument writes them, with ".", whatever the locale.
    v_.dec_sep = QStringLiteral(".");
    // Both open_serial calls use port 1, so the serial device goes in entry 1 of the port table.
    v_.port_table[1] = options_.serial;
    sink_ = std::make_unique<LogSink>(
        [this](const RecordView& r, RecordSource source) { reading(r, source); });
    link_ = new LinkSession(
        v_, v_, [] { return nullptr; }, this);
    // The link and the instrument run the interpreter on the same state v_ with the same sink, so
    // every reading ends in reading().
    link_->set_interpreter([this] { interpret_rx(v_, *sink_); });
    connect(link_, &LinkSession::link_lost, this,
            [this](std::int32_t, const QString& device) { link_lost(device); });
    instrument_ = std::make_unique<Instrument>(
        v_, *link_, [this] { interpret_rx(v_, *sink_); }, wait_ms);
    // The instrument gets stopping_ as its abandon condition.
    instrument_->set_abandon([this] { return stopping_; });
    reconnect_.setInterval(kReconnectMs);
    connect(&reconnect_, &QTimer::timeout, this, &Logger::try_reconnect);
    status_.setInterval(kStatusMs);
    connect(&status_, &QTimer::timeout, this, &Logger::report);
    flush_.setInterval(kFlushMs);
    // A flush may find standard output unwritable. If the journal has already been handed over and
    // there is no publisher, nothing keeps readings any more, and the logger ends with an error.
    connect(&flush_, &QTimer::timeout, this, [this] {
        if (!csv_)
            return;
        csv_->flush();
        if (journal_handed_ && !publisher_ && !stdout_keeps_readings())
            nothing_keeps_readings(QStringLiteral("standard output could not be written"));
    });
    if (const int ms = service::watchdog_interval_ms(); ms > 0) {
        // Fed from the event loop: a logger whose loop is stuck stops feeding it, and systemd
        // restarts it.
        watchdog_.setInterval(ms);
        connect(&watchdog_, &QTimer::timeout, this, [] { service::watchdog(); });
        watchdog_.start();
    }
}

Logger::~Logger() {
    finish();
}

// speed_index is an offset from kFirstRateCode, so the offset is added back before asking for the
// speed.
QString Logger::link_text() const {
    if (options_.serial.isEmpty())
        return QStringLiteral("udp %1:%2").arg(options_.udp_ip).arg(options_.udp_port);
    return options_.serial + QLatin1Char(' ') +
           QString::number(PComm::rate_speed(options_.speed_index + PComm::kFirstRateCode));
}

// For UDP the address and port are set in v_ first, because open_network takes no arguments.
bool Logger::open_link() {
    if (options_.serial.isEmpty()) {
        v_.remote_ip = options_.udp_ip;
        v_.remote_port = options_.udp_port;
        return link_->open_network();
    }
    return link_->open_serial(1, options_.speed_index) == LinkSession::SerialOpen::Opened;
}

// Returns 0 when logging has begun and the event loop should run, and otherwise the exit code. A
// stop that arrives during identification ends through finish().
int Logger::start() {
    if (!open_link()) {
        if (options_.serial.isEmpty())
            tell(QStringLiteral("cannot listen on UDP port %1 for %2:%1: another program holds it")
                     .arg(options_.udp_port)
                     .arg(options_.udp_ip));
        else
            tell(QStringLiteral("cannot open %1: %2")
                     .arg(options_.serial, link_->open_error_text()));
        return 1;
    }
    tell(QStringLiteral("connected: %1").arg(link_text()));

    // identify fills four fields, stored below as manufacturer, model, serial and information.
    std::array<QString, 4> fields;
    const Instrument::Check check = instrument_->identify(fields);
    if (stopping_)
        return finish();
    if (check != Instrument::Check::identified) {
        tell(check == Instrument::Check::silent
                 ? QStringLiteral("the instrument on %1 does not answer the identification "
                                  "request (*IDN?)")
                       .arg(link_text())
                 : QStringLiteral("the link %1 was lost during the identification")
                       .arg(link_text()));
        return 1;
    }
    tell(
        QStringLiteral("identified: %1").arg(QStringList(fields.begin(), fields.end()).join(u',')));

    if (!options_.journal_dir.isEmpty()) {
        journal_ = std::make_unique<SessionJournal>(
            options_.journal_dir, SessionJournal::Identity{"telvane-log", TELVANE_VERSION});
        // The connection is queued, so hand_over_journal runs from the event loop and not inside
        // the journal's own call.
        connect(
            journal_.get(), &SessionJournal::failed, this,
            [this](const QString& reason) {
                tell(QStringLiteral("the journal has stopped: %1").arg(reason));
                hand_over_journal();
            },
            Qt::QueuedConnection);
        journal_->set_value(QStringLiteral("link"), link_text());
        const char* keys[] = {"manufacturer", "model", "serial", "information"};
        for (std::size_t i = 0; i < fields.size(); ++i)
            journal_->set_value(QLatin1String(keys[i]), fields[i]);
    }

    if (!options_.mqtt_url.isEmpty()) {
        // Bound to the journal, which is its outbox; without one it queues in memory.
        publisher_ = std::make_unique<MqttPublisher>(
            MqttPublisher::Settings{options_.mqtt_url.toStdString(), options_.mqtt_ca.toStdString(),
                                    options_.journal_dir.toStdString(), "telvane-log"},
            journal_.get());
        std::array<std::string, 4> identification;
        for (std::size_t i = 0; i < fields.size(); ++i)
            identification[i] = fields[i].toStdString();
        publisher_->set_identity(identification, link_text().toStdString());
    }

    // The header row goes out once there is an instrument to log.
    if (!options_.quiet)
        csv_ = std::make_unique<CsvOut>(STDOUT_FILENO);
    // Reading starts only after the journal, the publisher and the CSV output exist, so the first
    // reading finds all of them.
    begin_reading();
    status_.start();
    flush_.start();
    since_report_.start();
    service::ready(QStringLiteral("logging from %1").arg(link_text()));
    return 0;
}

void Logger::begin_reading() {
    if (!options_.function.isEmpty())
        instrument_->send_fixed(("btn_" + options_.function.toLatin1()).constData());
    instrument_->start_reading();
}

void Logger::reading(const RecordView& r, RecordSource source) {
    if (stopping_)
        return;
    // readings_ counts every reading from 1, and that count is the index given to the journal, the
    // publisher and the CSV row.
    const std::int64_t index = ++readings_;
    // The first reading the journal refuses hands what it could not keep on first, so that
    // the publisher gets them all in order.
    if (journal_ && !journal_handed_ && !journal_->add(r, index, source))
        hand_over_journal();
    // Without a journal, every reading goes straight to the publisher. With a journal, the
    // publisher gets readings directly only after the hand-over; before it, they reach the
    // publisher through the journal.
    if (publisher_ && (!journal_ || journal_handed_))
        publisher_->add(r, index, source);
    if (csv_)
        csv_->row(index, r);
    // A count of 0 means no limit. stop() guards against repeats, so later readings during
    // shutdown do not call it twice.
    if (options_.count > 0 && readings_ >= options_.count)
        stop();
}

// Only the first call acts. It tells the service manager and leaves the event loop, and finish()
// does the closing.
void Logger::stop() {
    if (stopping_)
        return;
    stopping_ = true;
    service::stopping();
    QCoreApplication::quit();
}

void Logger::link_lost(const QString& device) {
    if (stopping_)
        return;
    tell(QStringLiteral("lost %1; trying again every second").arg(device));
    service::status(QStringLiteral("lost %1; trying again every second").arg(device));
    // The reconnect timer fires every second until try_reconnect succeeds, and report() shows
    // "link lost" while it runs.
    reconnect_.start();
}

void Logger::try_reconnect() {
    // Reconnection reopens port 1 with the same speed item. After success, reading begins again,
    // and the --function button is sent again too.
    if (stopping_ || link_->open_serial(1, options_.speed_index) != LinkSession::SerialOpen::Opened)
        return;
    reconnect_.stop();
    tell(QStringLiteral("%1 is back; reading again").arg(options_.serial));
    service::status(QStringLiteral("logging from %1").arg(link_text()));
    begin_reading();
}

// Returns false when there is no CSV output (--quiet) or a write has failed. Otherwise it returns
// true unless standard output is the character device that the existing comment names.
bool Logger::stdout_keeps_readings() const {
    if (!csv_ || csv_->failed())
        return false;
    // The service's standard output is /dev/null: rows written there are kept by nothing.
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0)
        return false;
    return !(S_ISCHR(out.st_mode) && out.st_rdev == makedev(1, 3));
}

// Acts at most once and only with a journal. The readings the journal did not keep are taken from
// it. A publisher receives them to send from memory; without a publisher they are not passed on.
void Logger::hand_over_journal() {
    if (journal_handed_ || !journal_)
        return;
    journal_handed_ = true;
    const JournalBatch unwritten = journal_->take_unwritten();
    if (publisher_) {
        publisher_->journal_failed(unwritten);
        tell(QStringLiteral("the readings the journal did not keep go to the broker from memory"));
        return;
    }
    if (stdout_keeps_readings()) {
        tell(QStringLiteral("from now on only standard output keeps the readings"));
        return;
    }
    nothing_keeps_readings(options_.quiet ? QStringLiteral("--quiet is given")
                                          : QStringLiteral("standard output is /dev/null"));
}

void Logger::nothing_keeps_readings(const QString& why) {
    // exit_code_ also serves as a once-only guard, so a second cause neither prints again nor
    // stops twice.
    if (exit_code_ != 0)
        return;
    tell(QStringLiteral("nothing keeps the readings any more: the journal has stopped, there is "
                        "no --mqtt, and %1; ending with an error so that the service is started "
                        "again")
             .arg(why));
    exit_code_ = 1;
    stop();
}

void Logger::report() {
    // Heap pages that freed memory left behind go back to the system, so that the logger's
    // size shows what it holds.
    malloc_trim(0);
    // Example: 250 new readings over 10.0 s since the last report give "25.0/s".
    const double seconds = since_report_.restart() / 1000.0;
    const double rate = seconds > 0 ? (readings_ - readings_at_report_) / seconds : 0;
    readings_at_report_ = readings_;
    QString line = QStringLiteral("%1 readings, %2/s").arg(readings_).arg(rate, 0, 'f', 1);
    if (journal_) {
        const QString path = journal_->file_path();
        line += journal_handed_ ? QStringLiteral(", journal stopped (%1 readings in %2)")
                                      .arg(journal_->committed())
                                      .arg(path.isEmpty() ? QStringLiteral("no file") : path)
                                : QStringLiteral(", journal %1")
                                      .arg(path.isEmpty() ? QStringLiteral("(none yet)") : path);
    } else {
        line += QStringLiteral(", no journal");
    }
    if (publisher_) {
        const MqttPublisher::Status s = publisher_->status();
        line += s.connected
                    ? QStringLiteral(", MQTT connected")
                    : QStringLiteral(", MQTT not connected") +
                          (s.error.empty()
                               ? QString()
                               : QStringLiteral(" (%1)").arg(QString::fromStdString(s.error)));
        line += QStringLiteral(", %1 waiting").arg(s.waiting);
        if (s.dropped > 0)
            line += QStringLiteral(", %1 dropped from the full queue").arg(s.dropped);
    }
    if (reconnect_.isActive())
        line += QStringLiteral(", link lost");
    tell(line);
    service::status(line);
}

// Runs once, from the caller after the event loop or from the destructor; later calls return 0.
// The link is shut first so no reading arrives while the outputs close. Then the CSV is flushed,
// the publisher finishes while the journal still exists, and the journal finishes last.
int Logger::finish() {
    if (finished_)
        return 0;
    finished_ = true;
    stopping_ = true;
    reconnect_.stop();
    status_.stop();
    flush_.stop();
    link_->shut_down();
    if (csv_) {
        csv_->flush();
        if (csv_->failed() && journal_ && !journal_->has_failed())
            tell(QStringLiteral("standard output could not be written; the journal has every "
                                "reading"));
        else if (csv_->failed())
            tell(QStringLiteral("standard output could not be written"));
    }
    if (publisher_) {
        // The publisher reads committed readings back from the journal: let the last of them
        // reach the disk before it gets its last chance to send them. A journal that fails
        // meanwhile hands the rest over.
        if (journal_ && !journal_->wait_committed(2 * SessionJournal::kCommitMs + 1000) &&
            journal_->has_failed())
            hand_over_journal();
        if (!publisher_->finish(kPublishAtEndMs)) {
            const MqttPublisher::Status s = publisher_->status();
            // Waiting readings that are not in memory are in the journal. For example, 10 waiting
            // with 4 in memory means 6 are kept for the next run and 4 are lost. Without a
            // journal, nothing is kept.
            const std::int64_t kept = journal_ ? s.waiting - s.in_memory : 0;
            QString fate;
            if (kept > 0 && s.in_memory == 0)
                fate = QStringLiteral("; the journal keeps them for the next run");
            else if (kept > 0)
                fate = QStringLiteral("; the journal keeps %1 of them for the next run, the "
                                      "other %2 are lost")
                           .arg(kept)
                           .arg(s.in_memory);
            else if (s.in_memory > 0)
                fate = QStringLiteral("; they are lost");
            tell(QStringLiteral("%1 readings were not published before the end%2")
                     .arg(s.waiting)
                     .arg(fate));
        }
        publisher_.reset();
    }
    if (journal_) {
        journal_->finish();
        const QString path = journal_->file_path();
        if (!path.isEmpty())
            // After a fault the file holds only the readings before it.
            tell(journal_handed_
                     ? QStringLiteral("%1 of %2 readings in %3")
                           .arg(journal_->committed())
                           .arg(readings_)
                           .arg(path)
                     : QStringLiteral("%1 readings in %2").arg(journal_->committed()).arg(path));
    }
    // This is 0, or 1 when nothing kept the readings.
    return exit_code_;
}
