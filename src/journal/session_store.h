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
    enum class State { ended, running, interrupted, unreadable };
    QString path;
    QString file_name;
    std::int64_t size = 0; // bytes on disk, with the write-ahead log
    State state = State::unreadable;
    QString started, ended;                // as the journal holds them (ISO 8601 local time)
    std::array<QString, 4> identification; // manufacturer, model, serial, information
    QString link;
    std::int64_t readings = 0;
};

// The journals of `folder` (session-*.sqlite), newest first.
std::vector<SessionSummary> list_sessions(const QString& folder);

// Whether a running program holds the journal (it keeps it locked while it writes).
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
