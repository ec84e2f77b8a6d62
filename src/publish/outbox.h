#pragma once

#include "publish/journal_outbox.h"

#include <chrono>
#include <cstdint>
#include <string>

// The source the publisher is sending from: an earlier journal, the live journal, or a segment
// of readings waiting in memory. Seqs count within the source's session.
struct Outbox {
    enum Kind { none, earlier, live, memory } kind = none;
    std::int64_t acked = 0; // every reading up to here is acknowledged
    std::int64_t next = 1;  // the next to send on this connection
    std::int64_t last = 0;  // the last there is to send, as far as known
    std::string session;    // the journal's name; empty for readings of no journal
    std::string topic;      // PREFIX/SERIAL/reading of an earlier journal
    JournalOutbox db;
    int lock_fd = -1;       // an earlier journal's flock
    std::int64_t kept = -1; // the `published` value last written
    std::chrono::steady_clock::time_point kept_at{};

    // Back to none, the journal closed and an earlier journal's lock released.
    void reset();
};

// An earlier journal of the folder that still holds readings the broker has not acknowledged.
struct EarlierJournal {
    std::string path;
    std::int64_t waiting = 0; // when listed
};

// The journals of `folder` but `live` that were being published and still hold readings the
// broker has not acknowledged, oldest first; what a running program holds is not ours.
std::vector<EarlierJournal> list_earlier_journals(const std::string& folder,
                                                  const std::string& live);

// Opens the earlier journal at `path` into `box`, under its lock, with its readings to go to
// PREFIX/SERIAL/reading; false when there is nothing (more) to send from it or another program
// holds it.
bool open_earlier_journal(Outbox& box, const std::string& path, const std::string& prefix);

// `published` as a number; 0 when missing or not one.
std::int64_t published_value(const std::string& text);
