// Fixed settings per operating system, and running programs without a shell.
#include "Settings.h"

#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Points the resource folder at an empty temporary directory. The variable and the operating
// system name are process-wide, so TearDown resets both to keep them from reaching later tests.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { qputenv("CUEBENCH_RESOURCES", resources.path().toUtf8()); }
    void TearDown() override {
        qunsetenv("CUEBENCH_RESOURCES");
        Platform::setOsName(std::nullopt);
    }
    // Only builds the path; the file need not exist, and the Darwin and Windows cases below expect
    // paths to files that were never created.
    QString shipped(const char* name) const { return resources.filePath(name); }

    QTemporaryDir resources;
};

TEST_F(SettingsTest, ProgramsPerOperatingSystem) {
    struct Case {
        const char* os;
        QString sox;
    };
    // The broker is the program beside the editor, named as this build names executables.
    const QString besideTheEditor =
        QDir(QCoreApplication::applicationDirPath()).filePath("Sectorgate");
    // An unknown system such as SunOS gets the same converter as Windows. Linux falls back to the
    // bare name, which leaves finding it to the search path.
    for (const Case& c : {Case{"Linux", "sox"}, Case{"Darwin", shipped("macsox")},
                          Case{"Windows", shipped("sox.exe")}, Case{"SunOS", shipped("sox.exe")}}) {
        Platform::setOsName(c.os);
        EXPECT_EQ(Settings::soxPath(), c.sox) << c.os;
        EXPECT_EQ(Settings::sectorgate(), besideTheEditor) << c.os;
    }
    // A converter shipped beside the editor wins over the one on the search path.
    Platform::setOsName("Linux");
    QFile sox(shipped("sox"));
    ASSERT_TRUE(sox.open(QIODevice::WriteOnly));
    sox.setPermissions(sox.permissions() | QFile::ExeOwner);
    sox.close();
    EXPECT_EQ(Settings::soxPath(), shipped("sox"));
    EXPECT_EQ(Settings::resource_path("assets/SkyvaneWhite.ico"),
              shipped("assets/SkyvaneWhite.ico"));
}

TEST_F(SettingsTest, GetoutputRunsWithoutAShell) {
    // Each argument fills one %s unchanged, so the semicolon, substitutions and star have no
    // effect.
    EXPECT_EQ(Settings::getoutput("printf", {"%s|%s", "a; echo b", "$(id) `x` *"}),
              QByteArray("a; echo b|$(id) `x` *"));
}

TEST_F(SettingsTest, GetoutputFailuresCarryTheirStandardError) {
    try {
        Settings::getoutput("sh", {"-c", "echo partial; echo broken >&2; exit 3"});
        FAIL() << "a non-zero status is an error";
    } catch (const Settings::ProgramError& e) {
        EXPECT_EQ(e.exitCode, 3);
        EXPECT_EQ(e.standardError, QByteArray("broken\n"));
    }
    // A program that can't be started raises the same exception type as one that fails.
    EXPECT_THROW(Settings::getoutput(resources.filePath("missing-program"), {}),
                 Settings::ProgramError);
}

TEST_F(SettingsTest, DebugToFileSendsStandardOutputToTheDebugFile) {
    // The debug file is expected two levels above the resource folder: with a/b as that folder, it
    // is debug.text in the temporary directory.
    const QString programDir = resources.filePath("a/b");
    ASSERT_TRUE(QDir().mkpath(programDir));
    qputenv("CUEBENCH_RESOURCES", programDir.toUtf8());
    // The redirection happens in a child process, so the test runner keeps its own standard
    // output.
    EXPECT_EXIT(
        {
            Settings::applyDebugToFile(true);
            std::printf("to the debug file\n");
            std::fflush(stdout);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    QFile debug(resources.filePath("debug.text"));
    ASSERT_TRUE(debug.open(QIODevice::ReadOnly));
    EXPECT_EQ(debug.readAll(), QByteArray("to the debug file\n"));
}

} // namespace
