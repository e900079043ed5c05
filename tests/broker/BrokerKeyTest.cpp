// SPDX-License-Identifier: GPL-3.0-or-later
// The key file, attacked the ways another local user could: a folder or file open to others, a
// link to a planted key, a file of another owner, a FIFO, and no HOME to place it under.
#include "DiskIO/protocol/BrokerKey.h"

#include "DiskIO/system/Platform.h"
#include "tests/support/ScopedEnvironment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks how the key file is created, read and replaced, using real files in a fresh folder under
// the temporary directory. Most tests plant a file, link or folder first and then call the two
// sides: readBrokerKey(), which must refuse a bad file, and brokerKeyForEditor(), which replaces a
// bad file but refuses a folder it cannot make its own. Modes, file types and contents on disk are
// compared afterwards. Some steps give files to another user and are skipped without root.
constexpr uid_t NOBODY = 65534;
const std::string PLANTED(64, 'b'); // a key the attacker knows

// Gives each test a root folder with a random name and removes it afterwards, also when an
// assertion failed. The key's own folder is not created here, so a test can leave that to the code
// it checks.
class KeyFile : public testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        root = fs::temp_directory_path() / ("broker-key-test-" + std::to_string(random()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static mode_t modeOf(const fs::path& path) {
        // Zeroed first, so a path that lstat() cannot read gives mode 0 and fails the comparison.
        // lstat() looks at a link itself, not at its target.
        struct stat status {};
        ::lstat(path.c_str(), &status);
        // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky
        // bits.
        return status.st_mode & 07777;
    }
    static void writeFile(const fs::path& path, const std::string& content, mode_t mode) {
        // The umask limits the mode of a file the stream creates, so the exact mode is set
        // afterwards.
        std::ofstream(path) << content << "\n";
        ::chmod(path.c_str(), mode);
    }

    fs::path root;
    fs::path folder() const { return root / "cuebench"; }
    std::string keyFile() const { return (folder() / "broker.key").string(); }
};

TEST_F(KeyFile, ANewKeyIsPrivateInAPrivateFolderWhateverTheUmask) {
    // With umask 0 nothing is taken off the modes asked for, so 0600 and 0700 below must come from
    // the key code itself.
    const mode_t old = ::umask(0);
    const std::string key = brokerKeyForEditor(keyFile());
    ::umask(old);
    EXPECT_TRUE(isWellFormedBrokerKey(key));
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(readBrokerKey(keyFile()), key);
    EXPECT_EQ(brokerKeyForEditor(keyFile()), key) << "kept for the next run";
}

// What was under the key's name before the editor came; each is no secret any more.
struct Planted {
    const char* name;
    // Gets the root as well, so that a link's target can lie outside the key's folder.
    std::function<void(const fs::path& file, const fs::path& root)> plant;
};

TEST_F(KeyFile, AKeyOthersCouldReadOrPlantIsRefusedByTheBrokerAndReplacedByTheEditor) {
    // Each case has a single flaw: the link's target and the other user's file both have mode
    // 0600. The FIFO matters because a plain open for reading would wait for a writer and hang the
    // test.
    const Planted cases[] = {
        {"mode 0644", [](const fs::path& f, const fs::path&) { writeFile(f, PLANTED, 0644); }},
        {"mode 0660", [](const fs::path& f, const fs::path&) { writeFile(f, PLANTED, 0660); }},
        {"link to a planted key",
         [](const fs::path& f, const fs::path& r) {
             writeFile(r / "planted", PLANTED, 0600);
             fs::create_symlink(r / "planted", f);
         }},
        {"another user's file",
         [](const fs::path& f, const fs::path&) {
             writeFile(f, PLANTED, 0600);
             ASSERT_EQ(::chown(f.c_str(), NOBODY, NOBODY), 0);
         }},
        {"a FIFO", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }},
    };
    // Stands before the loop, so without root all the cases are skipped, not just the one that
    // needs chown().
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    for (const Planted& c : cases) {
        // The folder is made private first, so that a refusal can only be due to the file in it.
        fs::create_directories(folder());
        fs::permissions(folder(), fs::perms::owner_all);
        c.plant(keyFile(), root);
        // The broker's side is tried first, because the editor's call below replaces what was
        // planted.
        EXPECT_THROW(readBrokerKey(keyFile()), BrokerKeyError) << c.name;
        const std::string key = brokerKeyForEditor(keyFile());
        EXPECT_NE(key, PLANTED) << c.name;
        // symlink_status() does not follow links, so a link left in place would not pass as a
        // regular file.
        EXPECT_EQ(fs::symlink_status(keyFile()).type(), fs::file_type::regular) << c.name;
        EXPECT_EQ(modeOf(keyFile()), 0600u) << c.name;
        EXPECT_EQ(readBrokerKey(keyFile()), key) << c.name;
        if (fs::exists(root / "planted")) {
            std::ifstream planted(root / "planted");
            std::string content;
            planted >> content;
            EXPECT_EQ(content, PLANTED) << "a link's target is never written: " << c.name;
        }
        // The next case plants under the same names. Removing a missing planted file does nothing.
        fs::remove_all(folder());
        fs::remove(root / "planted");
    }
}

TEST_F(KeyFile, AFolderOpenToOthersIsMendedAndOneOfAnotherUserRefused) {
    fs::create_directories(folder());
    ::chmod(folder().c_str(), 0777);
    brokerKeyForEditor(keyFile());
    EXPECT_EQ(modeOf(folder()), 0700u);

    fs::remove_all(folder());
    fs::create_directories(root / "elsewhere");
    // The target is an ordinary folder of the same user, so only the link itself can be the reason
    // for the refusal.
    fs::create_directory_symlink(root / "elsewhere", folder());
    EXPECT_THROW(brokerKeyForEditor(keyFile()), BrokerKeyError) << "a link in the folder's place";
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "broker.key"));

    // The two parts above need no root and have already run by now.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // Removes the link and leaves its target, so that a real folder can take the name.
    fs::remove(folder());
    fs::create_directories(folder());
    ASSERT_EQ(::chown(folder().c_str(), NOBODY, NOBODY), 0);
    EXPECT_THROW(brokerKeyForEditor(keyFile()), BrokerKeyError);
    EXPECT_FALSE(fs::exists(keyFile()));
}

TEST(KeyFilePath, IsAbsoluteWithoutHomeOrItsVariables) {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment local("LOCALAPPDATA", std::nullopt);
    // Tries HOME both with no value and with a relative one, which would make the path depend on
    // the working directory.
    for (const std::optional<std::string>& home : {std::optional<std::string>{}, {"relative"}}) {
        ScopedEnvironment variable("HOME", home);
        for (const char* os : {"Linux", "Windows", "Darwin"}) {
            Platform::setOsName(os);
            const fs::path path = brokerKeyFilePath();
            EXPECT_TRUE(path.is_absolute()) << os << " " << path;
            EXPECT_EQ(path.filename(), "broker.key");
        }
    }
    // The system name set in the loop would otherwise stay in force for the tests that follow.
    Platform::setOsName(std::nullopt);
    ScopedEnvironment relative("XDG_CONFIG_HOME", "config");
    EXPECT_TRUE(fs::path(brokerKeyFilePath()).is_absolute());
    EXPECT_THROW(brokerKeyForEditor("relative/broker.key"), BrokerKeyError);
}

} // namespace
