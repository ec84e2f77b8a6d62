#pragma once

#include "log_options.h"
#include "state/all_v.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

class CsvOut;
class Instrument;
class LinkSession;
class MqttPublisher;
class RxSink;
class SessionJournal;
struct RecordView;
enum class RecordSource : int;

// One run of the headless logger: the link, the identification, continuous reading, and
// every reading on to the journal and standard output. It keeps no table, so its memory
// stays the same however long it runs. Lives on the main thread, whose event loop runs the
// link's receive steps.
class Logger : public QObject {
    Q_OBJECT

public:
    explicit Logger(LogOptions options, QObject* parent = nullptr);
    ~Logger() override;

    // Opens the link, identifies the instrument and starts reading. 0 when logging has begun;
    // otherwise the exit code, with the reason told on standard error.
    int start();
    // Asks for the clean end (a signal, the count or the duration reached); the event loop
    // ends soon after. Also during start().
    void stop();
    bool stopping() const { return stopping_; }
    // The clean end: reception stops, what was received is written and the journal ended.
    // Returns the exit code.
    int finish();

private:
    void reading(const RecordView& r, RecordSource source);
    void link_lost(const QString& device);
    void try_reconnect();
    void begin_reading();
    bool open_link();
    QString link_text() const;
    void report();
    // The journal has failed: its readings and every later one go on to the publisher; with
    // none, and no standard output that keeps them, the logger ends so that it is restarted.
    void hand_over_journal();
    bool stdout_keeps_readings() const;
    void nothing_keeps_readings(const QString& why);

    LogOptions options_;
    ALL_V v_;
    std::unique_ptr<RxSink> sink_;
    LinkSession* link_ = nullptr;
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<SessionJournal> journal_;
    std::unique_ptr<MqttPublisher> publisher_;
    std::unique_ptr<CsvOut> csv_;
    std::int64_t readings_ = 0;
    bool stopping_ = false;
    bool finished_ = false;
    bool journal_handed_ = false; // the journal failed and its readings went on elsewhere
    int exit_code_ = 0;
    QTimer reconnect_;
    QTimer status_;
    QTimer flush_;
    QTimer watchdog_;
    QElapsedTimer since_report_;
    std::int64_t readings_at_report_ = 0;
};
