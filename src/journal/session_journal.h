#pragma once

#include "journal/journal_batch.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The journal of one run of the program: every record that reaches the table also goes to a
// database in `folder`, created at the first record (a run that receives nothing leaves no
// file) and named after the local time of that record (see JournalFile).
//
// The window thread only copies records into a batch under a short lock; a writer thread of
// the journal's own commits the batch at least every kCommitMs, so a power cut loses at most
// that much. The first failure (the folder cannot be made, the disk is full, a write fails)
// ends journaling for the run: `failed` is emitted once, from the writer thread, and what was
// committed before stays readable. The records it took and never committed (the batch that
// failed and those pending behind it) are kept for take_unwritten(), so that whoever keeps
// the readings from then on (a publisher's memory) gets them without a gap; add() refuses
// every later record, and its caller keeps it elsewhere.
//
// finish() is the clean end: everything is committed and `ended` written, also into the file of
// a journal that has failed when the file still takes it. Destroying the journal without
// finish() commits what is pending and leaves `ended` out.
class SessionJournal : public QObject {
    Q_OBJECT

public:
    static constexpr int kCommitMs = 250;

    struct Identity {
        std::string program, version;
    };
    SessionJournal(QString folder, Identity program, QObject* parent = nullptr);
    ~SessionJournal() override;
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // Window thread: one record, stamped with the time it reached the program. False when the
    // journal takes no more (it has failed or finished): the record is not kept here.
    bool add(const RecordView& r, std::int64_t idx, RecordSource source);
    // After a failure: the records taken and never committed, in the order they came; they
    // follow reading committed(). Empty before a failure and once taken.
    JournalBatch take_unwritten();
    // A session value (link, manufacturer, model, serial, information): written with the next
    // commit, also before the first record.
    void set_value(const QString& key, const QString& value);
    // The latest value set for `key` in this run; empty when none was.
    QString value(const QString& key) const;
    // Commits everything, writes `ended` and stops the writer. Later adds are dropped.
    void finish();

    // The database file, once the first record has made it; empty before.
    QString file_path() const;
    // Readings committed to the file so far: reading seq 1 to committed() are on the disk.
    std::int64_t committed() const { return committed_.load(); }
    // Readings accepted by add() so far; once committed() reaches it, all of them are on the disk.
    std::int64_t added() const;
    // Waits up to `timeout_ms` until every reading added so far is on the disk; false when the
    // time ran out or the journal has failed. For those who read the file back, such as a
    // publisher, before the run ends.
    bool wait_committed(int timeout_ms);
    // Called on the writer thread after each commit that put readings on the disk, with the
    // file and the new committed(). Set it before the first add().
    using CommitListener = std::function<void(const std::string& path, std::int64_t committed)>;
    void set_commit_listener(CommitListener listener);
    bool has_failed() const;
    // CPU time the writer thread has used so far, in seconds: the journal's own cost.
    double writer_cpu_seconds() const { return writer_cpu_ns_.load() / 1e9; }

    // The default folder: $XDG_DATA_HOME/telvane-scpi/sessions (~/.local/share/... without it).
    static QString default_folder();

signals:
    // Journaling has stopped for this run; `reason` says what failed, in the system's words.
    void failed(const QString& reason);

private:
    void run();

    const QString folder_;
    const Identity program_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable committed_cv_; // a commit or the failure, for wait_committed()
    JournalBatch pending_;
    JournalBatch unwritten_; // after a failure, until taken
    std::map<std::string, std::string> values_;
    bool stop_ = false;
    bool finishing_ = false;
    bool failed_ = false;
    std::string path_;
    std::int64_t added_ = 0;
    CommitListener listener_;
    std::atomic<std::int64_t> committed_{0};
    std::atomic<std::int64_t> writer_cpu_ns_{0};
    std::thread writer_;
};
