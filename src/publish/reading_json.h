#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One journaled reading on its way to the broker, borrowing its texts from whoever read it.
struct ReadingRow {
    std::int64_t seq = 0, idx = 0, received_ms = 0;
    // Time, main, main function, sub, sub function, third, third function.
    std::array<std::string_view, 7> text;
    double main_value = 0, sub_value = 0; // NaN where there is no number
    int source = 0;                       // 0 live, 1 read-back
};

// One topic level made of `text`: the characters MQTT reserves in topics ('+', '#', '/'),
// control characters and bytes that are no UTF-8 become '_'; "unknown" for an empty text.
std::string topic_level(std::string_view text);

// Appends `text` as a JSON string, quotes included. Bytes that are no UTF-8 become U+FFFD, so
// the message stays valid JSON whatever a reading holds.
void append_json_string(std::string& out, std::string_view text);

// Appends the shortest number that reads back as exactly `x`; null when `x` is not finite.
void append_json_number(std::string& out, double x);

// "2026-12-13T04:05:06.789Z" of Unix milliseconds.
void append_iso_utc(std::string& out, std::int64_t unix_ms);

// The reading message: replaces `out` with the JSON object of `r`. `session` is the journal's
// name; empty gives null (readings kept in memory, without a journal).
void reading_json(std::string& out, std::string_view session, const ReadingRow& r);

// The identity message: manufacturer, model, serial, information, the link and the session.
std::string identity_json(const std::array<std::string, 4>& identification, std::string_view link,
                          std::string_view session);
