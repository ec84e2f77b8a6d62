// Test entry that makes the Qt application object the tests need, and no more: a
// QCoreApplication for the headless subsystems, a QGuiApplication for the models that ask for
// fonts and palettes, a QApplication for real widgets. All on the offscreen platform.
#if defined(TELVANE_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(TELVANE_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TestApplication app(argc, argv);
#if defined(TELVANE_TEST_WIDGETS) || defined(TELVANE_TEST_GUI)
    TestApplication::setApplicationDisplayName(QStringLiteral("Telvane SCPI"));
#endif
    // The file and number tests also run under real locales; the locale must then have taken,
    // or such a run would pass in the C locale without testing anything.
    if (const char* want = std::getenv("TELVANE_TEST_LOCALE")) {
        const char* got = std::setlocale(LC_NUMERIC, nullptr);
        if (!got || std::strcmp(got, want) != 0) {
            std::fprintf(stderr, "The locale %s is not in effect (LC_NUMERIC is %s)\n", want,
                         got ? got : "unset");
            return 1;
        }
    }
    // Settings and session journals of tests go to a folder of their own, never to the
    // user's: a fresh one for every test program.
    char home[] = "/tmp/telvane-test-XXXXXX";
    if (mkdtemp(home)) {
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(home)).removeRecursively();
    return result;
}
