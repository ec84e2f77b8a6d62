#pragma once

#include <string>

// A journal file held open by this process, for as long as anything here uses it.
//
// Closing any descriptor of a file drops every POSIX lock that the process holds on the file,
// SQLite's own included. Should another program then open and close the journal, it would take
// itself for the last user, fold the write-ahead log into the database and delete it while the
// writer here goes on committing into the deleted log. So this process keeps ONE descriptor per
// journal (by device and inode), opened before the first SQLite connection to it and closed
// after the last one; the writer's flock (the mark of a program at work on the file) is taken on
// that descriptor and released with LOCK_UN, never by closing it. Every SQLite connection to a
// journal attaches a hold first and releases it after the connection has closed.
class JournalHold {
public:
    JournalHold() = default;
    ~JournalHold() { release(); }
    JournalHold(const JournalHold&) = delete;
    JournalHold& operator=(const JournalHold&) = delete;

    // Holds an existing file; false, with errno set, when it cannot be found or opened.
    bool attach(const std::string& path);
    // Makes `path`, which must not exist yet (false with errno EEXIST), and holds it.
    bool create(const std::string& path);
    // Gives up the lock (when this hold has it) and the hold.
    void release();

    // The exclusive flock, the mark of a program at work on the file. False when another
    // program holds the file, or another part of this program has locked it.
    bool lock();
    void unlock();

    bool attached() const { return attached_; }
    bool locked() const { return locked_; }

private:
    bool attached_ = false;
    bool locked_ = false;
    unsigned long long device_ = 0, inode_ = 0;
};

// Whether the journal is in use: attached by something in this process, or locked by another
// program. A file this process does not use is probed without disturbing any lock of ours.
bool journal_in_use(const std::string& path);
