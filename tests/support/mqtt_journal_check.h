/*
 * Checks what an MQTT subscriber received against the journal the publisher sent from.
 * journal_rows reads every reading and keys it by its seq. first_arrivals reduces one topic's
 * messages to the first copy of each seq, in arrival order. seqs_are_one_to then checks that none
 * is missing or out of place. expect_matches_journal compares each kept message, field by field,
 * with the journal row of the same seq.
 */
#pragma once

// What a subscriber received, checked against the journal that is the publisher's outbox: the
// journal read with SQLite's own API, the messages parsed with Qt's JSON reader.

#include "support/mqtt_broker.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mqtt_check {

// One journal reading. text holds the time, then the main, sub and third texts, each followed by
// its function, in column order. A NULL value column is held as NaN.
struct Row {
    std::int64_t idx, received_ms;
    std::string text[7];
    double main_value, sub_value;
    int source;
};

// The journal's readings, read with SQLite's own API.
inline std::map<std::int64_t, Row> journal_rows(const std::string& path) {
    // Keyed by seq (column 0), the number the messages carry as "seq". idx is a separate value,
    // checked against "index".
    std::map<std::int64_t, Row> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_prepare_v2(db,
                       "SELECT seq, idx, received_ms, time, main, main_function, sub, "
                       "sub_function, third, third_function, main_value, sub_value, source "
                       "FROM reading",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        Row r;
        r.idx = sqlite3_column_int64(s, 1);
        r.received_ms = sqlite3_column_int64(s, 2);
        for (int k = 0; k < 7; ++k)
            r.text[k] = reinterpret_cast<const char*>(sqlite3_column_text(s, 3 + k));
        const auto value = [s](int c) {
            // NULL becomes NaN, so that expect_number can demand a JSON null for it.
            return sqlite3_column_type(s, c) == SQLITE_NULL ? std::nan("")
                                                            : sqlite3_column_double(s, c);
        };
        r.main_value = value(10);
        r.sub_value = value(11);
        r.source = sqlite3_column_int(s, 12);
        rows[sqlite3_column_int64(s, 0)] = r;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

inline std::string session_value(const std::string& path, const char* key) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    // Returned unchanged when the key has no row in the session table.
    std::string v = "(none)";
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, "SELECT value FROM session WHERE key = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(s) == SQLITE_ROW)
        v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

inline QJsonObject json(const std::string& payload) {
    // A payload that does not parse to a JSON object gives an empty object. Its fields then read
    // as empty text and zero.
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// The readings of `topic` after dropping repeats (a reading may arrive twice, never out of
// order): seq, then the message.
inline std::vector<std::pair<std::int64_t, QJsonObject>>
first_arrivals(const std::vector<MqttMessage>& messages, const std::string& topic,
               const std::string& session = {}) {
    std::vector<std::pair<std::int64_t, QJsonObject>> out;
    std::set<std::int64_t> seen;
    for (const MqttMessage& m : messages) {
        if (m.topic != topic)
            continue;
        QJsonObject o = json(m.payload);
        if (!session.empty() && o["session"].toString().toStdString() != session)
            continue;
        const std::int64_t seq = o["seq"].toInteger();
        // Only the first copy of a seq is kept. Later copies are dropped, even if their content
        // differs.
        if (seen.insert(seq).second)
            out.emplace_back(seq, std::move(o));
    }
    return out;
}

inline bool seqs_are_one_to(const std::vector<std::pair<std::int64_t, QJsonObject>>& got,
                            std::int64_t n) {
    // Checks the exact count and each seq at its place. For n = 3, the seqs 1,2,4 fail at the
    // third entry, and 1,2 fails on size.
    if (std::int64_t(got.size()) != n)
        return false;
    for (std::int64_t i = 0; i < n; ++i)
        if (got[std::size_t(i)].first != i + 1)
            return false;
    return true;
}

inline void expect_number(const QJsonValue& v, double x, std::int64_t seq) {
    // A NaN or infinite journal value must arrive as JSON null. Any other value is compared
    // exactly.
    if (!std::isfinite(x))
        EXPECT_TRUE(v.isNull()) << seq;
    else
        EXPECT_EQ(v.toDouble(), x) << seq;
}

inline void expect_matches_journal(const QJsonObject& o, const Row& r, const std::string& session,
                                   std::int64_t seq) {
    EXPECT_EQ(o["session"].toString().toStdString(), session);
    EXPECT_EQ(o["index"].toInteger(), r.idx) << seq;
    // The time is rendered in UTC to the millisecond, with a Z suffix. For example, received_ms
    // 1500 must read 1970-01-01T00:00:01.500Z.
    EXPECT_EQ(o["received"].toString(),
              QDateTime::fromMSecsSinceEpoch(r.received_ms, Qt::UTC)
                      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                  'Z')
        << seq;
    expect_number(o["main"], r.main_value, seq);
    expect_number(o["sub"], r.sub_value, seq);
    const char* keys[7] = {"time",         "main_text",  "main_function", "sub_text",
                           "sub_function", "third_text", "third_function"};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(o[keys[k]].toString().toStdString(), r.text[k]) << keys[k] << " " << seq;
    // Any nonzero source counts as read-back; zero is live.
    EXPECT_EQ(o["source"].toString(), r.source ? "read-back" : "live") << seq;
}

} // namespace mqtt_check
