// The headless logger as its users meet it: a process with a command line, standard output,
// standard error and an exit code, against the instrument simulator over UDP and a
// pseudo-terminal, with its journal read by the sqlite3 tool.
#include "e2e/sim_process.h"
#include "support/mqtt_broker.h"
#include "support/mqtt_journal_check.h"
#include "support/sqlite_reader.h"
#include "tools/logger_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A UDP port that nothing on this machine holds right now.
int free_udp_port() {
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

QStringList csv_rows(const QByteArray& out) {
    QStringList rows = QString::fromUtf8(out).split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

QStringList journal_files(const QString& dir) {
    QStringList files;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("session-*.sqlite")}))
        files << dir + QLatin1Char('/') + name;
    return files;
}

// The journal's readings in the layout of standard output's rows.
QStringList journal_rows(const QString& file) {
    return sqlite_text(
               file, QStringLiteral("SELECT idx || ',' || time || ',' || main || ',' || "
                                    "main_function || ',' || sub || ',' || sub_function || ',' || "
                                    "third || ',' || third_function FROM reading ORDER BY seq"))
        .split(u'\n');
}

// The simulator counts its main values 1, 2, 3, ... with --sequence: a reading lost anywhere
// between the instrument and the journal leaves a gap.
void expect_no_gap(const QString& file) {
    EXPECT_EQ(sqlite_text(file, QStringLiteral("SELECT count(*) FROM reading WHERE main_value "
                                               "<> (SELECT min(main_value) FROM reading) + seq - "
                                               "1")),
              QStringLiteral("0"));
}

const QString kHeader = QStringLiteral(
    "Index,Time,Main_Number,Main_Function,Sub_Number,Sub_Function,T_Number,T_Function");

class Logger : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString journal_dir() const { return dir_.filePath(QStringLiteral("journal")); }

    // The simulator on UDP, on a port of its own; the logger's --udp argument.
    QString start_udp_sim(const QStringList& more) {
        const QString address = QStringLiteral("127.0.0.2:%1").arg(free_udp_port());
        EXPECT_TRUE(sim_.start(QStringList{QStringLiteral("--udp"), address} + more))
            << sim_.errors().toStdString();
        return address;
    }

    QTemporaryDir dir_;
    SimProcess sim_;
};

TEST_F(Logger, CountWritesTheSameRowsToStandardOutputAndTheJournal) {
    const QString address = start_udp_sim({"--rate", "1000", "--sequence"});
    LoggerProcess log;
    ASSERT_TRUE(log.start(
        {"--udp", address, "--function", "acv", "--count", "500", "--journal-dir", journal_dir()}));
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();

    const QStringList rows = csv_rows(log.out());
    ASSERT_EQ(rows.size(), 501);
    EXPECT_EQ(rows[0], kHeader);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1,"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral(",ACV,"))) << rows[1].toStdString();

    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(journal_rows(files[0]), rows.mid(1));
    expect_no_gap(files[0]);
    EXPECT_EQ(sqlite_text(files[0], QStringLiteral("SELECT value FROM session WHERE key IN "
                                                   "('program', 'link', 'model') ORDER BY key")),
              QStringLiteral("udp %1\nTDL-20\ntelvane-log").arg(address));
    EXPECT_NE(sqlite_text(files[0], QStringLiteral("SELECT value FROM session WHERE key = "
                                                   "'ended'")),
              QString());
    EXPECT_TRUE(log.err().contains(QStringLiteral("identified: Telvane Instruments,TDL-20")))
        << log.err().toStdString();
}

TEST_F(Logger, SigtermEndsCleanlyWithEveryReadingKept) {
    const QString address = start_udp_sim({"--rate", "2000", "--sequence"});
    LoggerProcess log;
    ASSERT_TRUE(log.start({"--udp", address, "--journal-dir", journal_dir()}));
    ASSERT_TRUE(log.wait_for_rows(1000)) << log.err().toStdString();
    log.signal(SIGTERM);
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();

    const QStringList rows = csv_rows(log.out()).mid(1);
    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(journal_rows(files[0]), rows);
    expect_no_gap(files[0]);
    EXPECT_NE(sqlite_text(files[0], QStringLiteral("SELECT value FROM session WHERE key = "
                                                   "'ended'")),
              QString());
    EXPECT_TRUE(
        log.err().contains(QStringLiteral("%1 readings in %2").arg(rows.size()).arg(files[0])))
        << log.err().toStdString();
}

TEST_F(Logger, DurationOverASerialLine) {
    ASSERT_TRUE(sim_.start({"--pty", "--rate", "50"})) << sim_.errors().toStdString();
    LoggerProcess log;
    ASSERT_TRUE(log.start({"--serial", sim_.pty(), "--speed", "115200", "--duration", "2",
                           "--quiet", "--journal-dir", journal_dir()}));
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();
    EXPECT_TRUE(log.out().isEmpty());
    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1);
    // About two seconds of 50 readings a second.
    const int readings =
        sqlite_text(files[0], QStringLiteral("SELECT count(*) FROM reading")).toInt();
    EXPECT_GT(readings, 50);
    EXPECT_LT(readings, 200);
    EXPECT_EQ(sqlite_text(files[0], QStringLiteral("SELECT value FROM session WHERE key = 'link'")),
              sim_.pty() + QStringLiteral(" 115200"));
}

// The logger's end leaves the instrument streaming, so every restart (the watchdog, systemctl
// restart, a crash) asks it who it is between its readings: the answer is the line shaped as
// one, not a reading nor a junk line, over a pseudo-terminal and over UDP alike.
TEST_F(Logger, ARestartIdentifiesTheInstrumentThatIsStillStreaming) {
    // A rough line puts junk lines (neither readings nor answers) between the readings too.
    const struct {
        const char* name;
        bool serial;
        QStringList shaping;
    } cases[] = {{"serial", true, {"--rate", "50"}},
                 {"udp", false, {"--rate", "50"}},
                 {"rough", true, {"--rate", "200", "--garbage"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool serial = c.serial;
        const QString folder = journal_dir() + QLatin1Char('-') + QLatin1String(c.name);
        SimProcess sim;
        const QString address = QStringLiteral("127.0.0.2:%1").arg(free_udp_port());
        ASSERT_TRUE(
            sim.start((serial ? QStringList{"--pty"} : QStringList{"--udp", address}) + c.shaping))
            << sim.errors().toStdString();
        const QStringList link = serial ? QStringList{"--serial", sim.pty(), "--speed", "115200"}
                                        : QStringList{"--udp", address};
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            LoggerProcess log;
            ASSERT_TRUE(log.start(link + QStringList{"--count", "20", "--journal-dir", folder}));
            ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();
            EXPECT_TRUE(log.err().contains(
                QStringLiteral("identified: Telvane Instruments,TDL-20,0451207,FW1.03")))
                << log.err().toStdString();
        }
        const QStringList files = journal_files(folder);
        ASSERT_EQ(files.size(), 3);
        for (const QString& file : files)
            EXPECT_EQ(sqlite_text(file, QStringLiteral("SELECT value FROM session WHERE key = "
                                                       "'serial'")),
                      QStringLiteral("0451207"));
    }
}

// A duration longer than a single timer takes (about 24.8 days) neither ends early nor never.
// 4,294,968 seconds (49.7 days) are 704 ms more than 2^32 milliseconds: cut to 32 bits, the run
// would end after 0.7 s. It must still be logging seconds later.
TEST_F(Logger, ADurationOfFiftyDaysDoesNotEndAtOnce) {
    const QString address = start_udp_sim({"--rate", "100"});
    LoggerProcess log;
    ASSERT_TRUE(
        log.start({"--udp", address, "--duration", "4294968", "--journal-dir", journal_dir()}));
    ASSERT_TRUE(log.wait_for_rows(50)) << log.err().toStdString();
    EXPECT_EQ(log.wait_for_exit(5000), -1) << log.err().toStdString();
    log.signal(SIGTERM);
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();
}

TEST_F(Logger, AnUnpluggedDeviceIsReadAgainInTheSameSessionWhenItIsBack) {
    const QString device = dir_.filePath(QStringLiteral("ttyBench"));
    const QStringList sim_args{"--pty", "--pty-link", device, "--rate", "200", "--sequence"};
    ASSERT_TRUE(sim_.start(sim_args)) << sim_.errors().toStdString();
    LoggerProcess log;
    ASSERT_TRUE(log.start({"--serial", device, "--journal-dir", journal_dir()}));
    ASSERT_TRUE(log.wait_for_rows(100)) << log.err().toStdString();

    sim_.stop(); // the adapter is pulled out
    ASSERT_TRUE(log.wait_for_status(QStringLiteral("lost %1").arg(device)))
        << log.err().toStdString();
    const int before = int(csv_rows(log.out()).size()) - 1;

    SimProcess again;
    ASSERT_TRUE(again.start(sim_args)) << again.errors().toStdString();
    ASSERT_TRUE(log.wait_for_status(QStringLiteral("%1 is back").arg(device)))
        << log.err().toStdString();
    ASSERT_TRUE(log.wait_for_rows(before + 100)) << log.err().toStdString();
    log.signal(SIGINT);
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();

    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1) << "one session across the unplugging";
    const QStringList rows = csv_rows(log.out()).mid(1);
    EXPECT_EQ(journal_rows(files[0]), rows);
    // The second instrument counts from 1 again, right after the first one's last reading.
    EXPECT_EQ(sqlite_text(files[0], QStringLiteral("SELECT count(*) FROM reading WHERE "
                                                   "main_value = 1")),
              QStringLiteral("2"));
}

// The logger streams to a real broker that is killed for 5 s mid-stream: an independent
// subscriber gets every reading, in order, as the journal holds it.
TEST_F(Logger, PublishesEveryReadingInOrderThroughABrokerCrash) {
    using namespace mqtt_check;
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());
    const auto readings_heard = [](const std::vector<MqttMessage>& messages) {
        return std::count_if(messages.begin(), messages.end(),
                             [](const MqttMessage& m) { return m.topic.ends_with("/reading"); });
    };

    const QString address = start_udp_sim({"--rate", "500"});
    LoggerProcess log;
    ASSERT_TRUE(log.start({"--udp", address, "--function", "ACV", "--quiet", "--journal-dir",
                           journal_dir(), "--mqtt", QString::fromStdString(broker.url())}));
    ASSERT_TRUE(sub.wait_for([&](const auto& m) { return readings_heard(m) >= 500; }, 20000))
        << log.err().toStdString();
    broker.kill();
    QThread::sleep(5);
    ASSERT_TRUE(broker.start());
    // Caught up: every reading the journal held just after the broker came back has arrived,
    // and 500 later ones too, so that what the end has to send fits its 5 s on a loaded machine.
    const QStringList live = journal_files(journal_dir());
    ASSERT_EQ(live.size(), 1);
    const auto held = std::int64_t(mqtt_check::journal_rows(live[0].toStdString()).size());
    const std::string topic = "telvane/0451207/reading";
    ASSERT_TRUE(sub.wait_for(
        [&](const auto& m) { return std::int64_t(first_arrivals(m, topic).size()) >= held + 500; },
        60000))
        << log.err().toStdString();
    log.signal(SIGTERM);
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();

    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1);
    const std::string path = files[0].toStdString();
    const std::map<std::int64_t, Row> rows = mqtt_check::journal_rows(path);
    const auto n = std::int64_t(rows.size());
    ASSERT_GT(n, 3000); // 500 a second, 5 s of them during the outage
    ASSERT_TRUE(sub.wait_for(
        [&](const auto& m) { return std::int64_t(first_arrivals(m, topic).size()) >= n; }, 20000))
        << log.err().toStdString();
    // Repeats after the reconnection are allowed; a reading ahead of one still missing is not.
    std::int64_t highest = 0;
    for (const MqttMessage& m : sub.messages())
        if (m.topic == topic) {
            const std::int64_t seq = json(m.payload)["seq"].toInteger();
            ASSERT_LE(seq, highest + 1);
            highest = std::max(highest, seq);
        }
    const auto got = first_arrivals(sub.messages(), topic);
    ASSERT_TRUE(seqs_are_one_to(got, n));
    const std::string session = QFileInfo(files[0]).completeBaseName().toStdString();
    for (const auto& [seq, message] : got)
        expect_matches_journal(message, rows.at(seq), session, seq);
    EXPECT_EQ(session_value(path, "published"), std::to_string(n));
    EXPECT_EQ(mqtt_retained(broker.port(), "telvane/0451207/status"), "offline");
    const std::optional<std::string> identity =
        mqtt_retained(broker.port(), "telvane/0451207/identity");
    ASSERT_TRUE(identity);
    EXPECT_EQ(json(*identity)["model"].toString(), QStringLiteral("TDL-20"));
    EXPECT_EQ(json(*identity)["link"].toString(), QStringLiteral("udp ") + address);
}

// The journal's folder fills up mid-run (a file-size limit on the logger, 200 readings a
// second): the broker still gets every reading the logger wrote on standard output, in order,
// without a gap: those the journal committed from its file, the batch that failed and every
// later one from memory, numbered on in the same session.
TEST_F(Logger, AfterAJournalFaultEveryReadingStillReachesTheBroker) {
    using namespace mqtt_check;
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttCollector sub(broker.port());
    ASSERT_TRUE(sub.wait_ready());

    const QString address = start_udp_sim({"--rate", "200", "--sequence"});
    LoggerProcess log;
    log.set_file_size_limit(256 * 1024);
    ASSERT_TRUE(log.start({"--udp", address, "--journal-dir", journal_dir(), "--mqtt",
                           QString::fromStdString(broker.url())}));
    ASSERT_TRUE(log.wait_for_status(QStringLiteral("the journal has stopped"), 60000))
        << log.err().toStdString();
    const int at_fault = int(csv_rows(log.out()).size());
    ASSERT_TRUE(log.wait_for_rows(at_fault + 400)) << log.err().toStdString();
    log.signal(SIGTERM);
    ASSERT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();

    const QStringList rows = csv_rows(log.out()).mid(1);
    const auto n = std::int64_t(rows.size());
    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1);
    const std::int64_t committed =
        sqlite_text(files[0], "SELECT count(*) FROM reading").toLongLong();
    ASSERT_GT(committed, 0);
    ASSERT_LT(committed, n - 200); // standard output may lag the journal by a flush
    // The end tells that the file holds only the readings before the fault.
    EXPECT_TRUE(log.err().contains(
        QStringLiteral("%1 of %2 readings in %3").arg(committed).arg(n).arg(files[0])))
        << log.err().toStdString();

    const std::string topic = "telvane/0451207/reading";
    ASSERT_TRUE(sub.wait_for(
        [&](const auto& m) { return std::int64_t(first_arrivals(m, topic).size()) >= n; }, 30000))
        << first_arrivals(sub.messages(), topic).size() << " of " << n << " readings\n"
        << log.err().toStdString();
    const auto got = first_arrivals(sub.messages(), topic);
    ASSERT_TRUE(seqs_are_one_to(got, n)) << got.size() << " of " << n;
    const std::string session = QFileInfo(files[0]).completeBaseName().toStdString();
    for (const auto& [seq, message] : got) {
        SCOPED_TRACE(seq);
        EXPECT_EQ(message["session"].toString().toStdString(), session);
        // Standard output's row of the same reading: index and main value.
        const QStringList row = rows[int(seq - 1)].split(u',');
        ASSERT_GE(row.size(), 3);
        EXPECT_EQ(message["index"].toInteger(), row[0].toLongLong());
        EXPECT_EQ(message["main_text"].toString(), row[2]);
    }
    EXPECT_FALSE(log.err().contains(QStringLiteral("were not published")))
        << log.err().toStdString();
}

// After a journal fault the logger goes on only while something keeps the readings: standard
// output that is read (a pipe here) does; --quiet or /dev/null (the service) do not, and the
// logger then ends with an error, saying why, so that systemd starts it again.
TEST_F(Logger, AJournalFaultWithNothingElseToKeepReadingsEndsWithAnError) {
    struct Case {
        const char* name;
        QStringList args;
        bool discard_output;
        bool keeps; // goes on after the fault
    };
    const Case cases[] = {
        {"standard output is read", {}, false, true},
        {"--quiet", {"--quiet"}, false, false},
        {"standard output is /dev/null", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim;
        const QString address = QStringLiteral("127.0.0.2:%1").arg(free_udp_port());
        ASSERT_TRUE(sim.start({"--udp", address, "--rate", "200"})) << sim.errors().toStdString();
        QTemporaryDir folder;
        LoggerProcess log;
        log.set_file_size_limit(256 * 1024);
        if (c.discard_output)
            log.discard_output();
        ASSERT_TRUE(
            log.start(QStringList{"--udp", address, "--journal-dir", folder.path()} + c.args));
        ASSERT_TRUE(log.wait_for_status(QStringLiteral("the journal has stopped"), 60000) ||
                    log.err().contains(QStringLiteral("the journal has stopped")))
            << log.err().toStdString();
        if (c.keeps) {
            EXPECT_EQ(log.wait_for_exit(3000), -1) << log.err().toStdString();
            log.signal(SIGTERM);
            EXPECT_EQ(log.wait_for_exit(), 0) << log.err().toStdString();
        } else {
            EXPECT_EQ(log.wait_for_exit(), 1) << log.err().toStdString();
            EXPECT_TRUE(log.err().contains(QStringLiteral("nothing keeps the readings")))
                << log.err().toStdString();
        }
    }
}

// The broker's name does not resolve quickly (a preloaded resolver holds every lookup of it
// for a minute): SIGTERM still ends the logger within the documented 5 s of publishing and a
// little more, well inside systemd's stop timeout, and the journal gets its clean end.
TEST_F(Logger, SigtermEndsInTimeWhileTheBrokerNameDoesNotResolve) {
    const QString address = start_udp_sim({"--rate", "50"});
    const QString mark = dir_.filePath(QStringLiteral("lookup-reached"));
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // A sanitizer build wants its runtime first among the libraries; the resolver goes first.
    asan += QStringLiteral("%1verify_asan_link_order=0").arg(asan.isEmpty() ? "" : ":");
    LoggerProcess log;
    ASSERT_TRUE(log.start({"--udp", address, "--quiet", "--journal-dir", journal_dir(), "--mqtt",
                           "mqtt://broker.resolves-slowly.test:1883"},
                          {QStringLiteral("LD_PRELOAD=" TELVANE_SLOW_RESOLVER_PATH),
                           "TELVANE_SLOW_RESOLVER_MARK=" + mark, "ASAN_OPTIONS=" + asan}));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(mark) && waited.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(mark)) << log.err().toStdString();

    QElapsedTimer stopping;
    stopping.start();
    log.signal(SIGTERM);
    EXPECT_EQ(log.wait_for_exit(40000), 0) << log.err().toStdString();
    const qint64 took = stopping.elapsed();
    EXPECT_LT(took, 9000) << "the unit allows 20 s";
    const QStringList files = journal_files(journal_dir());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(sqlite_text(files[0], "SELECT count(*) FROM session WHERE key = 'ended'"), "1");
}

// Under systemd (Type=notify, WatchdogSec=) the logger says it is ready once readings flow,
// feeds the watchdog at half its period, and says when it stops: heard here on a socket of
// the test's own, as systemd hears it.
TEST_F(Logger, TellsTheServiceManagerItIsReadyAliveAndStopping) {
    const std::string socket_path = dir_.filePath(QStringLiteral("notify")).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto messages_within = [fd](int ms) {
        QStringList got;
        QElapsedTimer clock;
        clock.start();
        pollfd p{fd, POLLIN, 0};
        while (clock.elapsed() < ms)
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0)
                    got << QString::fromUtf8(buf, n);
            }
        return got;
    };

    const QString udp = start_udp_sim({"--rate", "100"});
    LoggerProcess log;
    ASSERT_TRUE(log.start({"--udp", udp, "--quiet", "--no-journal"},
                          {QStringLiteral("NOTIFY_SOCKET=") + QString::fromStdString(socket_path),
                           QStringLiteral("WATCHDOG_USEC=400000")}));
    ASSERT_TRUE(log.wait_for_status(QStringLiteral("identified"))) << log.err().toStdString();
    const QStringList heard = messages_within(2000);
    // The watchdog is fed from the start, through the identification's waits; ready comes once.
    EXPECT_EQ(heard.filter(QStringLiteral("READY=1")),
              QStringList{QStringLiteral("READY=1\nSTATUS=logging from udp ") + udp})
        << heard.join(u'|').toStdString();
    // Every 200 ms for more than two seconds.
    EXPECT_GE(heard.count(QStringLiteral("WATCHDOG=1")), 6) << heard.join(u'|').toStdString();
    log.signal(SIGTERM);
    EXPECT_EQ(log.wait_for_exit(), 0);
    EXPECT_TRUE(messages_within(500).contains(QStringLiteral("STOPPING=1")));
    ::close(fd);
}

struct BadArguments {
    QStringList args;
    const char* named; // what the one line on standard error must say
};

TEST(LoggerArguments, BadArgumentsEndWithCodeTwoAndOneLineNamingThem) {
    const BadArguments cases[] = {
        {{"--udp", "127.0.0.2:5025", "--bogus"}, "bogus"},
        {{"--serial", "/dev/ttyUSB0", "--speed", "1234"}, "--speed '1234'"},
        {{"--serial", "/dev/ttyUSB0", "--speed", "fast"}, "--speed 'fast'"},
        {{"--udp", "127.0.0.2:5025", "--speed", "9600"}, "--speed is for a serial link"},
        {{"--udp", "300.1.2.3:5025"}, "--udp '300.1.2.3:5025'"},
        {{"--udp", "127.0.0.2"}, "--udp '127.0.0.2'"},
        {{"--udp", "127.0.0.2:0"}, "--udp '127.0.0.2:0'"},
        {{"--udp", "127.0.0.2:70000"}, "--udp '127.0.0.2:70000'"},
        {{"--udp", ":5025"}, "--udp ':5025'"},
        {{"--udp", "127.0.0.2:5025", "--function", "DCX"}, "--function 'DCX'"},
        {{"--udp", "127.0.0.2:5025", "--count", "0"}, "--count '0'"},
        {{"--udp", "127.0.0.2:5025", "--count", "-5"}, "--count '-5'"},
        {{"--udp", "127.0.0.2:5025", "--duration", "0"}, "--duration '0'"},
        {{"--udp", "127.0.0.2:5025", "--duration", "soon"}, "--duration 'soon'"},
        {{"--udp", "127.0.0.2:5025", "--count", "5", "--count", "6"}, "--count is given more"},
        {{}, "give --serial DEVICE or --udp ADDRESS:PORT"},
        {{"--serial", "/dev/ttyUSB0", "--udp", "127.0.0.2:5025"}, "not both"},
        {{"--udp", "127.0.0.2:5025", "--journal-dir", "/tmp", "--no-journal"}, "--no-journal"},
        {{"--udp", "127.0.0.2:5025", "--mqtt-ca", "/etc/ca.pem"}, "--mqtt-ca"},
        {{"--udp", "127.0.0.2:5025", "--mqtt", "mqtts://h/lab", "--mqtt-ca", "/nonexistent.pem"},
         "--mqtt-ca '/nonexistent.pem': No such file or directory"},
        {{"--udp", "127.0.0.2:5025", "now"}, "unexpected argument 'now'"},
        {{"--udp", "127.0.0.2:5025", "--mqtt", "http://broker"}, "--mqtt: "},
        {{"--udp", "127.0.0.2:5025", "--mqtt", "mqtt://"}, "--mqtt: "},
        // A topic prefix that brokers refuse is refused before the run, naming the character.
        {{"--udp", "127.0.0.2:5025", "--mqtt", "mqtt://h/lab\u0085x"}, "U+0085"},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        LoggerProcess log;
        ASSERT_TRUE(log.start(c.args));
        EXPECT_EQ(log.wait_for_exit(), 2);
        const QString err = log.err();
        EXPECT_TRUE(err.startsWith(QStringLiteral("telvane-log: "))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.named))) << err.toStdString();
        EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
        EXPECT_TRUE(log.out().isEmpty());
    }
}

TEST(LoggerArguments, HelpAndVersionAnswerOnStandardOutput) {
    LoggerProcess help;
    ASSERT_TRUE(help.start({"--help"}));
    EXPECT_EQ(help.wait_for_exit(), 0);
    EXPECT_TRUE(help.out().contains("--journal-dir DIR")) << help.out().toStdString();
    LoggerProcess version;
    ASSERT_TRUE(version.start({"--version"}));
    EXPECT_EQ(version.wait_for_exit(), 0);
    EXPECT_EQ(version.out(), QByteArray("telvane-log " TELVANE_VERSION "\n"));
}

TEST(LoggerStart, ALinkThatCannotBeHadOrASilentInstrumentEndsWithCodeOne) {
    QTemporaryDir dir;
    const int held_port = free_udp_port();
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, quint16(held_port)));
    const struct {
        QStringList args;
        QString said;
    } cases[] = {
        {{"--serial", dir.filePath("ttyNone")},
         QStringLiteral("cannot open %1").arg(dir.filePath("ttyNone"))},
        {{"--udp", QStringLiteral("127.0.0.2:%1").arg(held_port)},
         QStringLiteral("cannot listen on UDP port %1").arg(held_port)},
        // Nothing answers on this port.
        {{"--udp", QStringLiteral("127.0.0.2:%1").arg(free_udp_port())},
         QStringLiteral("does not answer the identification request")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        LoggerProcess log;
        ASSERT_TRUE(log.start(c.args + QStringList{"--journal-dir", dir.path()}));
        EXPECT_EQ(log.wait_for_exit(), 1);
        const QStringList lines = log.err().trimmed().split(u'\n');
        EXPECT_TRUE(lines.last().contains(c.said)) << log.err().toStdString();
        EXPECT_TRUE(log.out().isEmpty()) << log.out().toStdString();
        EXPECT_TRUE(journal_files(dir.path()).isEmpty());
    }
}

} // namespace
