#pragma once

#include "state/record_store.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The journals in a sessions folder, as the Sessions window lists them, and reading one back.
// Every function here opens a journal only to read it and never fails on a file that is not a
// readable journal (truncated, garbage, another program's database): it is listed as unreadable.

struct SessionSummary {
    // `publishing`: ended, but held by a publisher whose broker has not taken all of it yet.
    enum class State { ended, running, publishing, interrupted, unreadable };
    QString path;
    QString file_name;
    std::int64_t size = 0; // bytes on disk, with the write-ahead log
    State state = State::unreadable;
    QString started, ended;                // as the journal holds them (ISO 8601 local time)
    std::array<QString, 4> identification; // manufacturer, model, serial, information
    QString link;
    std::int64_t readings = 0;
};

// The journals of `folder` (session-*.sqlite), newest first: by the instant their session
// started (the local time in a name runs backwards when the clocks go back); files without a
// readable start come last.
std::vector<SessionSummary> list_sessions(const QString& folder);

// The `started` value of a journal (ISO 8601 with its UTC offset); empty when it has none or is
// no readable journal.
QString session_started(const QString& path);

// A journal's place among the others, oldest first: a session that started at an earlier
// instant comes first; in the same second, or without a readable start on either side, the
// earlier name, where "session-<time>-2" follows "session-<time>". A file without a readable
// start is older than any with one.
struct SessionOrder {
    bool has_start = false;
    std::int64_t start_ms = 0; // Unix milliseconds
    QString stem;              // the name without its run number
    int run = 1;
    bool operator<(const SessionOrder& o) const {
        if (has_start != o.has_start)
            return o.has_start;
        if (start_ms != o.start_ms)
            return start_ms < o.start_ms;
        if (stem != o.stem)
            return stem < o.stem;
        return run < o.run;
    }
};
SessionOrder session_order(const QString& started, const QString& file_name);

// Whether a program holds the journal: its writer while it writes, a publisher while it sends
// the journal's readings, this program while it reads one.
bool session_held(const QString& path);

// Deletes a journal no program holds, with its write-ahead files; false when it is held or
// cannot be removed.
bool delete_session(const QString& path);

// Reads a journal's records into `records` (record 0 stays empty, record k is reading seq k in
// arrival order) and its identification. Stops with false at `max_records`, on a file that is
// not a readable journal, or when memory runs out; `progress` hears (done, total) now and
// then. `records` is only filled on success.
using SessionProgress = std::function<void(std::int64_t done, std::int64_t total)>;
bool read_session(const QString& path, RecordStore& records, std::array<QString, 4>& identification,
                  std::int64_t max_records, const SessionProgress& progress = {});
