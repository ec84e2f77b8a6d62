#pragma once

#include <string>

// Writes one session value into the journal file at `path`, from a connection of its own: for
// a file whose writer has gone (a journal that failed still takes its `ended`). False when the
// file does not take it, with the reason in `error` when given.
bool write_session_value(const std::string& path, const std::string& key, const std::string& value,
                         std::string* error = nullptr);
