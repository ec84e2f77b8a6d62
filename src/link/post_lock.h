#pragma once

#include <mutex>

// Taken around every event that the link's threads post to the window thread. Qt orders posts
// from several threads with locks of its own, which ThreadSanitizer cannot see in a Qt that was
// not built with it; posting under this lock as well lets it see the order, so the reports it
// gives about the link's threads are real ones. Posts are rare (one per receive step or run of
// datagrams), so the lock costs nothing that shows.
inline std::mutex& link_post_lock() {
    static std::mutex m;
    return m;
}
