#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the logger was asked to do, from its command line.
struct LogOptions {
    QString serial;      // device path; empty for a UDP link
    int speed_index = 5; // item of the serial speed list (9600 bit/s)
    QString udp_ip;      // dotted-quad address of the instrument, for a UDP link
    std::int32_t udp_port = 0;
    QString function;       // one of Instrument::function_names(), or empty
    std::int64_t count = 0; // readings to log; 0: no limit
    double duration = 0;    // seconds to log; 0: no limit
    QString journal_dir;    // empty: no journal
    QString mqtt_url;       // empty: no publishing
    QString mqtt_ca;
    bool quiet = false;
};

// The result of reading the command line: options to run with, or text to print and an exit
// code (the help or version text with 0, one line naming the wrong argument with 2).
struct LogCommandLine {
    std::optional<LogOptions> options;
    QString text;
    int exit_code = 0;
};

// `arguments` with the program name first, as QCoreApplication::arguments() gives them.
// `default_journal_dir` is taken when neither --journal-dir nor --no-journal is given.
LogCommandLine parse_log_command_line(const QStringList& arguments,
                                      const QString& default_journal_dir);
