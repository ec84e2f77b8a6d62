#include "journal/session_journal.h"

#include "journal/journal_file.h"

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

void SessionJournal::add(const RecordView& r, std::int64_t idx, RecordSource source) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard lock(m_);
    if (failed_ || stop_)
        return;
    pending_.add(r, idx, now, source);
    ++added_;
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
    pending_.set_value(key.toStdString(), value.toStdString());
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
        {
            std::unique_lock lock(m_);
            cv_.wait_for(lock, std::chrono::milliseconds(kCommitMs), [this] { return stop_; });
            done = stop_;
            std::swap(batch, pending_);
            if (done && finishing_ && (file.is_open() || !batch.records().empty()))
                batch.set_value("ended", iso_local_time(QDateTime::currentMSecsSinceEpoch()));
            if (failed_)
                batch.clear();
        }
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
        const auto written = std::int64_t(batch.records().size());
        // Room for a quarter second at 20,000 readings a second is kept; more is given back.
        batch.clear_and_shrink(8192);
        if (ok && written > 0) {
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
        if (!ok) {
            {
                std::lock_guard lock(m_);
                failed_ = true;
                pending_.clear();
            }
            committed_cv_.notify_all();
            emit failed(QString::fromStdString(file.error()));
            file.close();
        }
    }
    writer_cpu_ns_.store(thread_cpu_ns());
}
