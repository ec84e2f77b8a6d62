#include "journal/journal_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Key = std::pair<unsigned long long, unsigned long long>; // device, inode

struct Entry {
    int fd = -1;
    int users = 0;
    bool locked = false;
    // Descriptors opened on the file by a lookup that raced with a rename; closed with `fd`.
    std::vector<int> spare;
};

// Held under `mutex` for every change, and for every probe of a file nobody here uses: while it
// is held, no hold is attached, so no SQLite connection opens on a file being probed.
struct Registry {
    std::mutex mutex;
    std::map<Key, Entry> files;
};

Registry& registry() {
    static Registry* r = new Registry; // used by holds that may outlive static destruction
    return *r;
}

Key key_of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// Registers `fd`, just opened on the file, as a user of it; the caller holds the mutex.
Key adopt(Registry& r, int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    const Key key = key_of(st);
    Entry& e = r.files[key];
    if (e.fd < 0)
        e.fd = fd;
    else
        e.spare.push_back(fd); // keeps every lock of ours: closed only when nothing uses the file
    ++e.users;
    return key;
}

} // namespace

bool JournalHold::attach(const std::string& path) {
    release();
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const Key key = key_of(st);
    if (const auto it = r.files.find(key); it != r.files.end()) {
        ++it->second.users;
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const Key opened = adopt(r, fd);
        if (opened != key) {
            // The name moved to another file in between; hold the one that was opened.
            std::tie(device_, inode_) = opened;
            attached_ = true;
            return true;
        }
    }
    std::tie(device_, inode_) = key;
    attached_ = true;
    return true;
}

bool JournalHold::create(const std::string& path) {
    release();
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::tie(device_, inode_) = adopt(r, fd);
    attached_ = true;
    return true;
}

void JournalHold::release() {
    if (!attached_)
        return;
    unlock();
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    const auto it = r.files.find({device_, inode_});
    attached_ = false;
    if (it == r.files.end() || --it->second.users > 0)
        return;
    ::close(it->second.fd);
    for (const int fd : it->second.spare)
        ::close(fd);
    r.files.erase(it);
}

bool JournalHold::lock() {
    if (!attached_)
        return false;
    if (locked_)
        return true;
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    Entry& e = r.files[{device_, inode_}];
    if (e.locked)
        return false; // another part of this program works on it
    // Another program's probe holds its shared lock for a moment only.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::flock(e.fd, LOCK_EX | LOCK_NB) == 0) {
            e.locked = locked_ = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::usleep(1000);
    }
    return false;
}

void JournalHold::unlock() {
    if (!locked_)
        return;
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    Entry& e = r.files[{device_, inode_}];
    ::flock(e.fd, LOCK_UN);
    e.locked = locked_ = false;
}

bool journal_in_use(const std::string& path) {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (r.files.contains(key_of(st)))
        return true;
    // Nothing here uses the file, and nothing can start to while the mutex is held: a
    // descriptor of its own cannot drop a lock of ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) == 0) {
        if (const auto it = r.files.find(key_of(st)); it != r.files.end()) {
            // The name moved to a file in use here in between: this descriptor must stay open.
            it->second.spare.push_back(fd);
            return true;
        }
    }
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}
