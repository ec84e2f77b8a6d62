// The chain of sources the publisher sends from, walked on its thread: earlier journals,
// readings handed over in memory, the live journal, memory.
#include "journal/session_value.h"
#include "publish/publisher_impl.h"
#include "publish/reading_json.h"

#include <algorithm>

// The current source is done with: the next one in the chain.
void MqttPublisher::Impl::next_source() {
    if (box.kind == Outbox::earlier && box.acked >= box.last) {
        keep_published(true);
        box.reset();
        window.clear();
        batch.rows.clear();
    } else if (box.kind == Outbox::live) {
        std::lock_guard lock(m);
        if (journal_down && box.acked >= journal_limit) {
            live_done = true;
            box.reset();
        }
        if (box.kind == Outbox::none) {
            window.clear();
            batch.rows.clear();
        }
    } else if (box.kind == Outbox::memory) {
        std::lock_guard lock(m);
        if (memory.empty()) {
            box.reset(); // handed on by take_waiting()
        } else if (memory.front().queue.size() == 0 && (memory.size() > 1 || handed > 0)) {
            memory.pop_front();
            if (handed > 0)
                --handed;
            box.reset();
            window.clear();
        }
    }
    if (box.kind == Outbox::none)
        choose_outbox();
}

void MqttPublisher::Impl::choose_outbox() {
    while (box.kind == Outbox::none && !earlier.empty()) {
        const std::int64_t counted = earlier.front().waiting;
        const bool opened = open_earlier_journal(box, earlier.front().path, broker.prefix);
        std::lock_guard lock(m);
        // The journal as it is now replaces what the list counted for it.
        earlier_waiting -= counted;
        if (opened)
            earlier_waiting += box.last - box.acked;
        earlier.pop_front();
    }
    if (box.kind != Outbox::none)
        return;
    bool from_memory;
    {
        std::lock_guard lock(m);
        if (journal && !live_done && handed == 0 && journal_down &&
            (live_acked >= journal_limit || journal->file_path().isEmpty()))
            live_done = true; // the journal failed with nothing (more) of its own to send
        from_memory = !memory.empty() && (handed > 0 || !journal || live_done);
        if (from_memory) {
            const MemorySegment& segment = memory.front();
            box.kind = Outbox::memory;
            box.acked = segment.queue.first() - 1;
            box.next = segment.queue.first();
            box.session = segment.session;
        }
    }
    if (!from_memory && journal && !live_done)
        open_live();
}

void MqttPublisher::Impl::open_live() {
    const std::string& path = live_file();
    if (path.empty() || !box.db.open(path, false))
        return;
    box.kind = Outbox::live;
    {
        std::lock_guard lock(m);
        box.acked = box.kept = live_acked;
    }
    box.next = box.acked + 1;
    box.session = session_name(path);
}

// Renders the next reading to send, box.next or the first after it, into `payload`; false
// when none is there yet.
bool MqttPublisher::Impl::next_payload(std::int64_t& seq) {
    if (box.kind == Outbox::memory) {
        std::lock_guard lock(m);
        if (memory.empty())
            return false;
        const MemoryQueue& queue = memory.front().queue;
        if (box.next < queue.first())
            box.next = queue.first(); // dropped while the broker was away
        if (box.next > queue.last())
            return false;
        seq = box.next;
        reading_json(payload, box.session, queue.row(seq));
        return true;
    }
    if (box.kind == Outbox::live) {
        std::lock_guard lock(m);
        box.last = journal_down ? journal_limit : journal->committed();
    }
    if (box.next > box.last)
        return false;
    const auto& rows = batch.rows;
    if (rows.empty() || rows.front().seq > box.next || rows.back().seq < box.next) {
        if (!box.db.read(box.next, box.last, kBatch, batch)) {
            set_error("reading the journal: " + box.db.error());
            return false;
        }
        if (rows.empty())
            return false;
    }
    const auto it = std::lower_bound(rows.begin(), rows.end(), box.next,
                                     [](const ReadingRow& r, std::int64_t s) { return r.seq < s; });
    seq = it->seq;
    reading_json(payload, box.session, *it);
    return true;
}

// The broker has acknowledged every reading up to `through` of the current outbox.
void MqttPublisher::Impl::advance(std::int64_t through, std::int64_t count) {
    if (through <= box.acked)
        return;
    box.acked = through;
    std::lock_guard lock(m);
    status.published += count;
    if (box.kind == Outbox::earlier)
        earlier_waiting -= count;
    else if (box.kind == Outbox::live)
        live_acked = through;
    else if (box.kind == Outbox::memory && !memory.empty())
        memory.front().queue.pop_through(through);
}

// Writes the outbox's `published` value when it has moved, at most every kKeepPublished unless
// `now`.
void MqttPublisher::Impl::keep_published(bool now) {
    if (box.acked == box.kept || (box.kind != Outbox::earlier && box.kind != Outbox::live))
        return;
    const auto t = Clock::now();
    if (!now && t - box.kept_at < kKeepPublished)
        return;
    box.kept = box.acked;
    box.kept_at = t;
    bool down;
    {
        std::lock_guard lock(m);
        down = journal_down;
    }
    if (box.kind == Outbox::earlier)
        box.db.set_value("published", std::to_string(box.acked));
    else if (down)
        // The journal's writer has stopped: the value goes into the file directly.
        write_session_value(live_file(), "published", std::to_string(box.acked));
    else
        journal->set_value(QStringLiteral("published"), QString::number(box.acked));
}

// The live journal's `published` value when its writer has already gone (the journal was
// ended before the publisher): written into the file, under its lock, like an earlier one's.
void MqttPublisher::Impl::keep_live_directly() {
    if (box.kind != Outbox::live || !journal)
        return;
    const std::string path = live_file();
    const int fd = lock_journal(path);
    if (fd < 0)
        return; // the journal still runs and takes the value with its next commit
    JournalOutbox db;
    if (db.open(path, true))
        db.set_value("published", std::to_string(box.acked));
    unlock_journal(fd);
}

const std::string& MqttPublisher::Impl::live_file() {
    if (live_path.empty() && journal)
        live_path = journal->file_path().toStdString();
    return live_path;
}

std::string MqttPublisher::Impl::live_session() {
    return live_file().empty() ? std::string() : session_name(live_path);
}

bool MqttPublisher::Impl::all_sent() {
    if (!earlier.empty() || box.kind == Outbox::earlier)
        return false;
    std::lock_guard lock(m);
    for (const MemorySegment& segment : memory)
        if (segment.queue.size() > 0)
            return false;
    if (!journal || live_done)
        return true;
    return live_acked >= (journal_down ? journal_limit : journal->added());
}
