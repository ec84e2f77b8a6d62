// The window against an instrument that is already streaming readings: a run of the logger or
// an earlier session left it so. Check names it between its readings; and readings that arrive
// while a data file or a session is being opened land after the loaded rows.
#include "e2e/e2e_window.h"
#include "support/journal_files.h"
#include "support/sqlite_reader.h"

#include <QDir>
#include <QSettings>

namespace {

class StreamingCheck : public E2eWindow, public ::testing::WithParamInterface<Link> {
protected:
    void expect_identified() {
        EXPECT_EQ(field("edt_Manu_F"), QStringLiteral("Telvane Instruments"));
        EXPECT_EQ(field("edt_Model"), QStringLiteral("TDL-20"));
        EXPECT_EQ(field("edt_SN"), QStringLiteral("0451207"));
        EXPECT_EQ(field("edt_Remark"), QStringLiteral("FW1.03"));
    }

    // Whether the reply memo shows at least `n` reading lines ("M+..." lines of DCV).
    bool memo_shows_readings(int n) {
        return memo().filter(QRegularExpression(QStringLiteral("^M[+-]\\d"))).size() >= n;
    }
};

TEST_P(StreamingCheck, CheckTakesTheAnswerFromBetweenTheReadings) {
    ASSERT_NO_FATAL_FAILURE(start(sim_args(GetParam(), {"--rate", "200"})));
    ASSERT_NO_FATAL_FAILURE(connect_to(GetParam()));
    // The instrument streams before anything asks it who it is.
    ASSERT_NO_FATAL_FAILURE(send_line(QStringLiteral("READ:GOON")));
    ASSERT_TRUE(wait_for([&] { return memo_shows_readings(10); }, 15000));
    EXPECT_EQ(cell(1, Col::ColIndex), QString()); // readings are not on in the window yet

    ASSERT_NO_FATAL_FAILURE(click("btn_Check"));
    ASSERT_NO_FATAL_FAILURE(expect_identified());

    // Quick Start against the same stream: every row is a whole reading, none the tail of
    // one cut off by the start; then Check again while the readings are on.
    ASSERT_NO_FATAL_FAILURE(quick_start(20));
    for (int r = 1; r <= rows(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, Col::ColMainFunc), QStringLiteral("DCV"));
        EXPECT_NEAR(cell(r, Col::ColMain).toDouble(), 1.2345, 0.2);
    }
    ASSERT_NO_FATAL_FAILURE(click("btn_Check"));
    ASSERT_NO_FATAL_FAILURE(expect_identified());
}

INSTANTIATE_TEST_SUITE_P(E2e, StreamingCheck, ::testing::Values(Link::Serial, Link::Network),
                         link_name);

// Each reading of the simulator's --sequence run has the main value of its number: whatever
// reached the journal after the load must be in the table after the loaded rows, in order.
enum class Opened { TextFile, Session };

inline void PrintTo(Opened o, std::ostream* os) {
    *os << (o == Opened::TextFile ? "TextFile" : "Session");
}

class LoadWhileStreaming : public E2eWindow, public ::testing::WithParamInterface<Opened> {
protected:
    // The journal is on, whatever an earlier case in this program chose.
    void SetUp() override {
        QSettings(QStringLiteral("telvane-scpi"), QStringLiteral("telvane-scpi")).clear();
    }

    static constexpr int kLoaded = 150000;

    // A data file of kLoaded rows of a function the simulator does not use.
    QString write_text_file() {
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "Manufacturer: Maker\r\nModel: M1\r\nSerial number: 7\r\nInfo: x\r\n"
                          "Index\tTime\tMain\tF\tSub\tF\tT\tF\t\r\n";
        for (int i = 1; i <= kLoaded; ++i)
            text += QByteArray::number(i) + "\t10:0:00.0\t" + QByteArray::number(i % 97) +
                    ".5\tRES\t\t\t\t\t\r\n";
        f.write(text);
        return path;
    }

    // A finished session of kLoaded readings in a folder of its own.
    QString write_session() {
        const QString folder = dir.filePath(QStringLiteral("earlier"));
        EXPECT_TRUE(QDir().mkpath(folder));
        std::vector<JournalReading> readings(
            kLoaded, JournalReading{"10:0:00.0", "4.5", "RES", "", "", "", "", 4.5, kNoNumber});
        std::unique_ptr<SessionJournal> j = write_journal(folder, readings);
        const QString path = j->file_path();
        j->finish();
        return path;
    }

    void open(Opened what, const QString& path) {
        if (what == Opened::TextFile) {
            dialogs.answers.push_back({true, path});
            menu("Mni_Open");
        } else {
            EXPECT_TRUE(form->open_session(path));
        }
    }
};

TEST_P(LoadWhileStreaming, ReadingsThatArriveMeanwhileLandAfterTheLoadedRows) {
    const QString journal_folder = dir.filePath(QStringLiteral("journal"));
    ASSERT_TRUE(QDir().mkpath(journal_folder));
    const QString path = GetParam() == Opened::TextFile ? write_text_file() : write_session();
    ASSERT_NO_FATAL_FAILURE(start({"--udp", "--rate", "400", "--sequence"}, journal_folder));
    form->file_progress_delay_ms = 0;
    ASSERT_NO_FATAL_FAILURE(connect_to(Link::Network));
    ASSERT_NO_FATAL_FAILURE(quick_start(50));
    ASSERT_NE(form->journal(), nullptr);

    const int before = rows();
    ASSERT_NO_FATAL_FAILURE(open(GetParam(), path));
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text.toStdString();
    const int right_after = rows();
    ASSERT_NO_FATAL_FAILURE(wait_rows(kLoaded + 100));
    ASSERT_NO_FATAL_FAILURE(stop_readings());
    form->close(); // the journal ends, everything in it
    ASSERT_EQ(cell(kLoaded, Col::ColMainFunc), QStringLiteral("RES"));

    const QStringList files =
        QDir(journal_folder).entryList({QStringLiteral("session-*.sqlite")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString journal = journal_folder + QLatin1Char('/') + files[0];
    // The readings from the first one that the load replaced: the journal has them all.
    const QStringList after_load =
        sqlite_text(journal, QStringLiteral("SELECT idx || ' ' || main FROM reading WHERE seq > "
                                            "%1 ORDER BY seq")
                                 .arg(before))
            .split(u'\n');
    const int arrived = rows() - kLoaded;
    SCOPED_TRACE(::testing::Message() << "rows before " << before << ", right after the load "
                                      << right_after << ", journal after " << after_load.size());
    // Some arrived during the load itself, or the case shows nothing.
    EXPECT_GT(right_after, kLoaded);
    ASSERT_EQ(after_load.size(), arrived);
    const std::size_t points = chart().point_count(TrendChart::kMain);
    ASSERT_GE(points, std::size_t(arrived));
    for (int i = 0; i < arrived; ++i) {
        const int row = kLoaded + 1 + i;
        ASSERT_EQ(after_load[i], QStringLiteral("%1 %2").arg(row).arg(cell(row, Col::ColMain)))
            << "reading " << i;
        // The main values count on from the last one before the load.
        ASSERT_DOUBLE_EQ(cell(row, Col::ColMain).toDouble(), double(before + 1 + i));
        ASSERT_DOUBLE_EQ(chart().y(TrendChart::kMain, points - std::size_t(arrived - i)),
                         double(before + 1 + i));
    }
}

INSTANTIATE_TEST_SUITE_P(E2e, LoadWhileStreaming,
                         ::testing::Values(Opened::TextFile, Opened::Session),
                         [](const ::testing::TestParamInfo<Opened>& info) {
                             return info.param == Opened::TextFile ? "TextFile" : "Session";
                         });

} // namespace
