/*
 * Helpers for the publisher's sources: reset() empties an outbox and releases an earlier journal's
 * lock, list_earlier_journals() looks at each journal under a brief lock and keeps those whose
 * `published` value is below their last seq, and open_earlier_journal() opens one such journal and
 * keeps its lock in the box until reset().
 */
#include "publish/outbox.h"

#include "publish/reading_json.h"

void Outbox::reset() {
    db.close();
    if (lock_fd >= 0)
        unlock_journal(lock_fd);
    kind = none;
    acked = last = 0;
    next = 1;
    session.clear();
    topic.clear();
    // kept at -1: no `published` value written from this box yet.
    lock_fd = kept = -1;
    kept_at = {};
}

std::int64_t published_value(const std::string& text) {
    try {
        // Leading whitespace is skipped and text after the digits ignored: "12abc" gives 12; text
        // that is no number or too large gives 0.
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

std::vector<EarlierJournal> list_earlier_journals(const std::string& folder,
                                                  const std::string& live) {
    std::vector<EarlierJournal> out;
    if (folder.empty())
        return out;
    for (const std::string& path : journals_oldest_first(folder, live)) {
        const int fd = lock_journal(path);
        // A journal another program holds is skipped.
        if (fd < 0)
            continue;
        JournalOutbox db;
        if (db.open(path, true)) {
            const auto published = db.value("published");
            const std::int64_t max = db.max_seq();
            // Journals with no `published` value were never published and are skipped; with 40
            // published of 100, 60 wait.
            if (published && published_value(*published) < max)
                out.push_back({path, max - published_value(*published)});
        }
        db.close();
        unlock_journal(fd);
    }
    return out;
}

bool open_earlier_journal(Outbox& box, const std::string& path, const std::string& prefix) {
    // Releases any earlier journal's lock first.
    box.reset();
    box.lock_fd = lock_journal(path);
    if (box.lock_fd < 0)
        return false; // a running program has it
    const bool ok = box.db.open(path, true);
    const auto published = ok ? box.db.value("published") : std::nullopt;
    const std::int64_t max = ok ? box.db.max_seq() : -1;
    if (!published || published_value(*published) >= max) {
        // Releases the lock just taken.
        box.reset();
        return false;
    }
    box.kind = Outbox::earlier;
    // kept starts at the value already on file.
    box.acked = box.kept = published_value(*published);
    box.next = box.acked + 1;
    box.last = max;
    box.session = session_name(path);
    const auto serial = box.db.value("serial");
    box.topic = prefix + '/' + topic_level(serial ? *serial : "") + "/reading";
    return true;
}
