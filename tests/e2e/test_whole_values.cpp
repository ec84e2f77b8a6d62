// Readings that an ordinary multimeter sends (small currents, overloads, many digits) through
// the window from a scripted instrument on UDP: the table and the chart show the whole values,
// a saved file opens again into the same rows, and a dump that stops half way shows what came
// and leaves reception working.
#include "e2e/e2e_window.h"
#include "journal/session_journal.h"
#include "support/sqlite_reader.h"

#include <QJsonObject>

#include <QtEndian>

namespace {

// The instrument: answers the identification and, once continuous reading is asked for,
// sends what the test gives it.
class ScriptedInstrument : public QObject {
public:
    explicit ScriptedInstrument(quint16 port) {
        socket_.setProxy(QNetworkProxy::NoProxy);
        bound = socket_.bind(QHostAddress(QStringLiteral("127.0.0.2")), port,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        connect(&socket_, &QUdpSocket::readyRead, this, [this, port] {
            while (socket_.hasPendingDatagrams()) {
                const QByteArray command = socket_.receiveDatagram().data().trimmed();
                if (command == "*IDN?")
                    send("Telvane Instruments,TDL-20,0451207,FW1.03\r\n", port);
            }
        });
        port_ = port;
    }
    void send(const QByteArray& bytes, quint16 port = 0) {
        socket_.writeDatagram(bytes, QHostAddress::LocalHost, port ? port : port_);
    }
    bool bound = false;

private:
    QUdpSocket socket_;
    quint16 port_ = 0;
};

class WholeValues : public E2eWindow {
protected:
    void open_window(const QString& journal_folder = {}) {
        ASSERT_TRUE(dir.isValid());
        udp_port = free_udp_port();
        instrument = std::make_unique<ScriptedInstrument>(udp_port);
        ASSERT_TRUE(instrument->bound);
        ASSERT_NO_FATAL_FAILURE(open_form({.journal_folder = journal_folder}));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
        ASSERT_NO_FATAL_FAILURE(click("btn_QS"));
        ASSERT_EQ(field("edt_Model"), QStringLiteral("TDL-20"));
    }
    std::unique_ptr<ScriptedInstrument> instrument;
};

TEST_F(WholeValues, ShowSaveAndOpenAgain) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    struct Reading {
        const char* line;
        const char* shown;
        double y;
    };
    const Reading readings[] = {
        {"-1.23456E-05 DCA", "-1.23456E-5", -1.23456e-5},
        {"+1.2000E+10 DCV", "12000000000", 1.2e10},
        {"-9.9E+37 OHM", "-9.9E37", -9.9e37},
        {"+3.14159265E+00 TCK", "3.14159265", 3.14159265},
    };
    int filled = 0;
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.line);
        instrument->send(QByteArray(r.line) + "\r\n");
        ASSERT_TRUE(wait_for([&] { return form->table().row_filled(filled + 1); }, 3000));
        ++filled;
        EXPECT_EQ(cell(filled, Col::ColMain), QString::fromLatin1(r.shown));
        // Each function starts a run of its own: the chart holds this reading alone.
        ASSERT_EQ(chart().point_count(TrendChart::kMain), 1u);
        EXPECT_EQ(chart().y(TrendChart::kMain, 0), r.y);
    }

    const std::vector<QStringList> shown = table_cells();
    const QString file = dir.filePath(QStringLiteral("whole.txt"));
    dialogs.answers.push_back({true, file});
    menu("Mni_Save");
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().text, v.text(23)); // "File has been Saved!"
    dialogs.answers.push_back({true, file});
    menu("Mni_Open");
    EXPECT_EQ(dialogs.boxes.back().text, v.text(23)); // no "Error file format!" after it
    EXPECT_EQ(table_cells(), shown);
    EXPECT_EQ(chart().y(TrendChart::kMain, chart().point_count(TrendChart::kMain) - 1), 3.14159265);
}

TEST_F(WholeValues, ADumpThatStopsShowsWhatCame) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    QByteArray dump = "RECALL INTERNAL MEMORY: 1bank,8number,2012-05-06 14:30:00,5interval,"
                      "DCVMfunction,NULLSfunction:";
    for (float f : {1.5f, 2.5f, 3.5f}) {
        char bytes[4];
        qToLittleEndian(f, bytes);
        dump.append(bytes, 4);
    }
    instrument->send(dump);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(wait_rows(3, 6000)) << rows();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(cell(3, Col::ColMain), QStringLiteral("3.5"));
    EXPECT_EQ(cell(3, Col::ColTime), QStringLiteral("14:30:10.10"));
    // The memo shows its new lines with its next update, a moment after the rows.
    EXPECT_TRUE(wait_for(
        [&] { return memo().contains(QStringLiteral("RECALL ENDED: 3 of 8 records")); }, 2000));
    EXPECT_EQ(chart().point_count(TrendChart::kMain), 3u);

    instrument->send("7.25 DCV\r\n");
    ASSERT_TRUE(wait_rows(4, 3000));
    EXPECT_EQ(cell(4, Col::ColMain), QStringLiteral("7.25"));
    EXPECT_TRUE(v.recall_state.isEmpty());
}

// Every reading and read-back record that reaches the table also reaches the session journal,
// with the same texts; a clean end of the window marks the journal as ended.
TEST_F(WholeValues, TheJournalHoldsWhatTheTableShows) {
    const QString folder = dir.filePath(QStringLiteral("sessions"));
    ASSERT_NO_FATAL_FAILURE(open_window(folder));
    for (const char* line : {"-1.23456E-05 DCA", "+1.2000E+10 DCV", "+3.14159265E+00 TCK"})
        instrument->send(QByteArray(line) + "\r\n");
    ASSERT_TRUE(wait_rows(3, 3000));
    QByteArray dump = "RECALL INTERNAL MEMORY: 1bank,2number,2012-05-06 14:30:00,5interval,"
                      "DCVMfunction,NULLSfunction:";
    for (float f : {1.5f, std::numeric_limits<float>::infinity()}) {
        char bytes[4];
        qToLittleEndian(f, bytes);
        dump.append(bytes, 4);
    }
    instrument->send(dump);
    ASSERT_TRUE(wait_rows(5, 6000)) << rows();
    const std::vector<QStringList> shown = table_cells();
    ASSERT_TRUE(form->close());

    const QStringList files = QDir(folder).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir(folder).filePath(files.first());
    EXPECT_EQ(sqlite_text(file, "PRAGMA integrity_check"), "ok");
    const QJsonArray journaled =
        sqlite_rows(file, "SELECT idx, time, main, main_function, sub, sub_function, third, "
                          "third_function, source FROM reading ORDER BY seq");
    ASSERT_EQ(journaled.size(), int(shown.size()) - 1); // the table's first row is its header
    const char* columns[] = {"idx", "time",         "main",  "main_function",
                             "sub", "sub_function", "third", "third_function"};
    for (int r = 0; r < journaled.size(); ++r) {
        const QJsonObject row = journaled[r].toObject();
        SCOPED_TRACE(r);
        EXPECT_EQ(QString::number(row["idx"].toInteger()), shown[r + 1][0]);
        for (int c = 1; c < 8; ++c)
            EXPECT_EQ(row[QLatin1String(columns[c])].toString(), shown[r + 1][c]) << columns[c];
        EXPECT_EQ(row["source"].toInt(), r < 3 ? 0 : 1);
    }
    EXPECT_EQ(sqlite_text(file, "SELECT main FROM reading WHERE main_value > 1e308"), shown[5][2]);
    EXPECT_EQ(sqlite_text(file, "SELECT value FROM session WHERE key IN ('model', 'link') "
                                "ORDER BY key"),
              QStringLiteral("udp 127.0.0.2:%1\nTDL-20").arg(udp_port));
    EXPECT_EQ(sqlite_text(file, "SELECT count(*) FROM session WHERE key = 'ended'"), "1");
}

QStringList journals(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("session-*.sqlite")}, QDir::Files, QDir::Name);
}

// Set > "Keep a session journal": off ends the journal cleanly, the choice holds for the next
// start, and on again starts a journal of its own.
TEST_F(WholeValues, TheJournalSwitchEndsTheJournalAndIsRemembered) {
    const QString folder = dir.filePath(QStringLiteral("sessions"));
    ASSERT_NO_FATAL_FAILURE(open_window(folder));
    QAction* keep = find<QAction>("Mni_Journal");
    ASSERT_TRUE(keep->isVisible());
    ASSERT_TRUE(keep->isChecked()); // on by default
    EXPECT_EQ(keep->text(), v.text(143));
    instrument->send("1.5 DCA\r\n2.5 DCA\r\n");
    ASSERT_TRUE(wait_rows(2, 3000));
    keep->trigger();
    ASSERT_EQ(journals(folder).size(), 1);
    const QString first = QDir(folder).filePath(journals(folder).first());
    EXPECT_EQ(sqlite_text(first, "SELECT count(*) FROM reading"), "2");
    EXPECT_EQ(sqlite_text(first, "SELECT count(*) FROM session WHERE key = 'ended'"), "1");
    instrument->send("3.5 DCA\r\n");
    ASSERT_TRUE(wait_rows(3, 3000));

    // The next start keeps no journal until the switch is on again.
    form.reset();
    instrument.reset();
    ASSERT_NO_FATAL_FAILURE(open_window(folder));
    keep = find<QAction>("Mni_Journal");
    EXPECT_FALSE(keep->isChecked());
    instrument->send("4.5 DCA\r\n");
    ASSERT_TRUE(wait_rows(1, 3000));
    QTest::qWait(2 * SessionJournal::kCommitMs);
    EXPECT_EQ(journals(folder).size(), 1);
    keep->trigger();
    instrument->send("5.5 DCA\r\n");
    ASSERT_TRUE(wait_rows(2, 3000));
    ASSERT_TRUE(form->close()); // the switch is on again for the tests that follow
    const QStringList both = journals(folder);
    ASSERT_EQ(both.size(), 2);
    const QString second =
        QDir(folder).filePath(both[0] == QFileInfo(first).fileName() ? both[1] : both[0]);
    EXPECT_EQ(sqlite_text(second, "SELECT main FROM reading"), "5.5");
}

// A journal that cannot be written is told once, in the window's language, and logging goes on.
TEST_F(WholeValues, AJournalThatCannotBeWrittenIsToldOnceAndTheTableGoesOn) {
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
    ASSERT_NO_FATAL_FAILURE(open_window(dir.filePath(QStringLiteral("blocker/sessions"))));
    find<QAction>("lan_04")->trigger(); // German
    for (int i = 1; i <= 3; ++i) {
        instrument->send(QByteArray::number(i) + " DCA\r\n");
        ASSERT_TRUE(wait_rows(i, 3000));
        QTest::qWait(2 * SessionJournal::kCommitMs);
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "warning");
    const QString told = v.text(144);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(told.left(told.indexOf(QLatin1String("%1")))))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QLatin1String("Sitzungsjournal")));
    EXPECT_EQ(cell(3, Col::ColMain), QStringLiteral("3"));
}

} // namespace
