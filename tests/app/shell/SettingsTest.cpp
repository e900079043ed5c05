// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed settings per operating system, and running programs without a shell.
#include "app/shell/Settings.h"

#include "DiskIO/system/Platform.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedOsName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    QString shipped(const char* name) const { return resources.filePath(name); }

    QTemporaryDir resources;
    ScopedEnvironment resourcesVariable{"CUEBENCH_RESOURCES", resources.path().toStdString()};
    ScopedOsName osName;
};

TEST_F(SettingsTest, ProgramsPerOperatingSystem) {
    struct Case {
        const char* os;
        QString sox;
    };
    // The broker is the program beside the editor, named as this build names executables.
    const QString besideTheEditor =
        QDir(QCoreApplication::applicationDirPath()).filePath("Sectorgate");
    for (const Case& c : {Case{"Linux", "sox"}, Case{"Darwin", shipped("macsox")},
                          Case{"Windows", shipped("sox.exe")}, Case{"SunOS", shipped("sox.exe")}}) {
        osName.set(c.os);
        EXPECT_EQ(Settings::soxPath(), c.sox) << c.os;
        EXPECT_EQ(Settings::sectorgate(), besideTheEditor) << c.os;
    }
    // A converter shipped beside the editor wins over the one on the search path.
    osName.set("Linux");
    QFile sox(shipped("sox"));
    ASSERT_TRUE(sox.open(QIODevice::WriteOnly));
    sox.setPermissions(sox.permissions() | QFile::ExeOwner);
    sox.close();
    EXPECT_EQ(Settings::soxPath(), shipped("sox"));
    EXPECT_EQ(Settings::resource_path("assets/SkyvaneWhite.ico"),
              shipped("assets/SkyvaneWhite.ico"));
}

TEST_F(SettingsTest, GetoutputRunsWithoutAShell) {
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
    try {
        Settings::getoutput(resources.filePath("missing-program"), {});
        FAIL() << "a program that cannot start is an error";
    } catch (const Settings::ProgramError& e) {
        EXPECT_EQ(e.exitCode, -1);
        EXPECT_NE(std::string(e.what()).find("missing-program"), std::string::npos) << e.what();
        EXPECT_TRUE(e.standardError.isEmpty());
    }
}

TEST_F(SettingsTest, DebugToFileSendsStandardOutputToTheDebugFile) {
    const QString programDir = resources.filePath("a/b");
    ASSERT_TRUE(QDir().mkpath(programDir));
    qputenv("CUEBENCH_RESOURCES", programDir.toUtf8());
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

struct LayoutCase {
    const char* name;
    std::vector<const char*> dirs; // made under the root
    const char* program;           // the program's folder, under the root
    const char* expected;          // the resource directory found, under the root
};

// Test names show the case name only.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ResourceLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ResourceLayout, FindsTheAssetsBesideTheProgramOrInTheInstalledLayout) {
    QTemporaryDir root;
    for (const char* dir : GetParam().dirs)
        ASSERT_TRUE(QDir(root.path()).mkpath(dir));
    EXPECT_EQ(Settings::resourceDirectoryFor(root.filePath(GetParam().program)),
              QDir::cleanPath(root.filePath(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourceLayout,
    ::testing::Values(
        LayoutCase{"BuildTree",
                   {"build/bin/assets", "build/share/cuebench/assets"},
                   "build/bin",
                   "build/bin"},
        LayoutCase{
            "Installed", {"usr/bin", "usr/share/cuebench/assets"}, "usr/bin", "usr/share/cuebench"},
        LayoutCase{
            "InstalledWithoutAssets", {"opt/bin", "opt/share/cuebench"}, "opt/bin", "opt/bin"},
        LayoutCase{"Nowhere", {"x/bin"}, "x/bin", "x/bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// The broker beside the editor (the build tree) wins over an installed one; an installed
// editor finds it in the private program folder; with neither, the place beside the editor is
// named, so that the failure to start it says where it was looked for.
TEST(BrokerLayout, FindsTheBrokerBesideTheEditorOrInThePrivateProgramFolder) {
    struct Case {
        const char* name;
        std::vector<const char*> brokers; // made under the root
        const char* expected;
    };
    for (const Case& c :
         {Case{"BuildTree", {"bin/Sectorgate", "lib/cuebench/Sectorgate"}, "bin/Sectorgate"},
          Case{"Installed", {"lib/cuebench/Sectorgate"}, "lib/cuebench/Sectorgate"},
          Case{"Nowhere", {}, "bin/Sectorgate"}}) {
        QTemporaryDir root;
        for (const char* broker : c.brokers) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QFileInfo(root.filePath(broker)).path()));
            QFile file(root.filePath(broker));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
        EXPECT_EQ(Settings::sectorgateFor(root.filePath("bin")), root.filePath(c.expected))
            << c.name;
    }
}

// The real program in the build tree finds the assets copied beside it.
TEST(ResourceLayoutOfTheBuild, TheEditorsAssetsAreBesideIt) {
    const QString dir = Settings::resourceDirectoryFor(QStringLiteral(CUEBENCH_PROGRAM_DIR));
    EXPECT_EQ(dir, QStringLiteral(CUEBENCH_PROGRAM_DIR));
    for (const char* asset : {"Aero.ttf", "SourceCodePro-Regular.ttf", "Halvorn_Pattern_5.png",
                              "Halvorn_Pattern_4.png", "Halvorn_logo-02.png", "SkyvaneWhite.ico"})
        EXPECT_TRUE(QFile::exists(dir + "/assets/" + asset)) << asset;
}

} // namespace
