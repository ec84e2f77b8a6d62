#include "journal/session_journal.h"

#include "journal/journal_file.h"
#include "journal/session_value.h"

#include <QDateTime>
#include <QDir>

#include <chrono>
#include <ctime>

namespace {

std::int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

SessionJournal::SessionJournal(QString folder, Identity program, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), program_(std::move(program)) {
    writer_ = std::thread([this] { run(); });
}

SessionJournal::~SessionJournal() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

QString SessionJournal::default_folder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/telvane-scpi/sessions");
}

bool SessionJournal::add(const RecordView& r, std::int64_t idx, RecordSource source) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard lock(m_);
    if (failed_ || stop_)
        return false;
    pending_.add(r, idx, now, source);
    ++added_;
    return true;
}

JournalBatch SessionJournal::take_unwritten() {
    std::lock_guard lock(m_);
    JournalBatch out;
    std::swap(out, unwritten_);
    return out;
}

std::int64_t SessionJournal::added() const {
    std::lock_guard lock(m_);
    return added_;
}

bool SessionJournal::wait_committed(int timeout_ms) {
    std::unique_lock lock(m_);
    committed_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return failed_ || committed_.load() >= added_; });
    return !failed_ && committed_.load() >= added_;
}

void SessionJournal::set_commit_listener(CommitListener listener) {
    std::lock_guard lock(m_);
    listener_ = std::move(listener);
}

void SessionJournal::set_value(const QString& key, const QString& value) {
    std::lock_guard lock(m_);
    if (failed_ || stop_)
        return;
    values_[key.toStdString()] = value.toStdString();
    pending_.set_value(key.toStdString(), value.toStdString());
}

QString SessionJournal::value(const QString& key) const {
    std::lock_guard lock(m_);
    const auto it = values_.find(key.toStdString());
    return it == values_.end() ? QString() : QString::fromStdString(it->second);
}

void SessionJournal::finish() {
    {
        std::lock_guard lock(m_);
        if (stop_)
            return;
        finishing_ = true;
        stop_ = true;
    }
    cv_.notify_all();
    writer_.join();
}

QString SessionJournal::file_path() const {
    std::lock_guard lock(m_);
    return QString::fromStdString(path_);
}

bool SessionJournal::has_failed() const {
    std::lock_guard lock(m_);
    return failed_;
}

void SessionJournal::run() {
    JournalFile file;
    JournalBatch batch;
    // Values that came before the first record wait for the file.
    JournalBatch early_values;
    bool done = false;
    while (!done) {
        writer_cpu_ns_.store(thread_cpu_ns());
        std::string end_failed; // the file of a failed journal, to be ended all the same
        {
            std::unique_lock lock(m_);
            cv_.wait_for(lock, std::chrono::milliseconds(kCommitMs), [this] { return stop_; });
            done = stop_;
            std::swap(batch, pending_);
            if (failed_) {
                batch.clear(); // values only: add() takes no record after a failure
                if (done && finishing_)
                    end_failed = path_;
            } else if (done && finishing_ && (file.is_open() || !batch.records().empty())) {
                batch.set_value("ended", iso_local_time(QDateTime::currentMSecsSinceEpoch()));
            }
        }
        // A clean end after a failure: the next start must not call the session interrupted,
        // so the file gets its `ended` whenever it still takes one (a full disk may have room
        // again for one row, a folder that could not be made has no file).
        if (!end_failed.empty())
            write_session_value(end_failed, "ended",
                                iso_local_time(QDateTime::currentMSecsSinceEpoch()));
        if (batch.empty())
            continue;
        if (!file.is_open() && batch.records().empty()) {
            for (const auto& [key, value] : batch.values())
                early_values.set_value(key, value);
            batch.clear();
            continue;
        }
        bool ok = true;
        if (!file.is_open()) {
            ok = file.create(folder_.toStdString(), batch.first_received_ms(), program_.program,
                             program_.version) &&
                 file.write(early_values);
            early_values.clear();
            std::lock_guard lock(m_);
            path_ = file.path();
        }
        ok = ok && file.write(batch);
        if (!ok) {
            {
                // What the file did not take, and what came behind it, goes to whoever keeps
                // the readings from now on; nothing more is taken.
                std::lock_guard lock(m_);
                failed_ = true;
                unwritten_ = std::move(batch);
                for (const JournalBatch::Record& r : pending_.records())
                    unwritten_.add(pending_, r);
                pending_.clear();
            }
            batch = JournalBatch();
            committed_cv_.notify_all();
            emit failed(QString::fromStdString(file.error()));
            file.close();
            continue;
        }
        const auto written = std::int64_t(batch.records().size());
        // Room for a quarter second at 20,000 readings a second is kept; more is given back.
        batch.clear_and_shrink(8192);
        if (written > 0) {
            CommitListener listener;
            {
                std::lock_guard lock(m_);
                committed_ += written;
                listener = listener_;
            }
            committed_cv_.notify_all();
            if (listener)
                listener(file.path(), committed_.load());
        }
    }
    writer_cpu_ns_.store(thread_cpu_ns());
}
