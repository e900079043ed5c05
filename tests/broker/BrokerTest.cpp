// SPDX-License-Identifier: GPL-3.0-or-later
// Sectorgate as a process on card images, talked to by the editor's client: the pass loop, the
// method table, the write guards, the key file, the port hand-over and its standard streams.
#include "DiskIO/format/LooperFormatConstants.h"
#include "app/brokerclient/BrokerProxy.h"
#include "broker/BrokerClient.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/broker/BrokerProcess.h"
#include "tests/support/TestFolder.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

// Runs the broker on generated card images and checks what its answers, the image content, the
// exit status and the printed text show. Where serving matters, a test waits for it first, then
// calls through BrokerProxy, or through BrokerClient when the exact name, parameters or document
// count. Expected refusals go through faultOf(), which turns a fault into its text. closeDisk()
// ends a serving broker, and the BrokerProcess destructor kills one that is left over. The brokers
// share one fixed port, so tests run in parallel would disturb each other.
constexpr std::uint64_t SMALL_CARD = 256ull << 20;

// Counts whole lines that end in a newline: "fail\nfailed\nfail" gives 1, since the second hit
// goes on with "ed" and the last has no newline after it.
int countLines(const std::string& text, const std::string& line) {
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && text.compare(at + line.size(), 1, "\n") == 0)
            ++count;
    return count;
}

// A missing fault is recorded as a failure and gives an empty text. An exception of another type
// passes through to the test.
std::string faultOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const BrokerFault& fault) {
        EXPECT_EQ(fault.code, 1);
        return fault.what();
    }
    ADD_FAILURE() << "no fault";
    return {};
}

TEST(Sectorgate, WithoutADiskMakesSevenPassesAndEnds) {
    CardImage blank(SMALL_CARD, 0);
    blank.writeSectors(0, Bytes(SECTOR_SIZE, 0)); // no superblock: not a looper card
    const auto start = std::chrono::steady_clock::now();
    BrokerProcess broker(blank.path());
    // The wait is longer than the 10 s checked below, so a somewhat slow run shows up as a wrong
    // duration and not as a process still running. Seven passes in 6.5 to 10 s mean roughly a
    // second for each.
    EXPECT_EQ(broker.waitForExit(12s), 1);
    const auto taken = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(countLines(broker.output(), "fail"), 7) << broker.output();
    EXPECT_GT(taken, 6500ms);
    EXPECT_LT(taken, 10s);
    EXPECT_TRUE(brokerPortIsFree());
}

TEST(Sectorgate, ServesTheDiskAndGuardsItsWrites) {
    CardImage card(4294967296ull + 512, 2); // larger than 2^32 bytes
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing()) << process.output() << process.errors();
    BrokerProxy broker(process.key());

    // Sector n of the card helper is sector PARTITION_START + n for the broker, here and in the
    // writes below.
    EXPECT_EQ(broker.readData(PARTITION_START, 1), card.readSectors(0, 1));
    EXPECT_EQ(broker.getSize(), 4294967296ull + 512);
    // The size, 4294967296 + 512 = 4294967808, does not fit a 32-bit XML-RPC int; the raw call
    // shows that it travels as a decimal string.
    BrokerClient raw(process.key());
    EXPECT_EQ(xmlrpc_c::value_string(raw.call("getSize")).cvalue(), "4294967808");

    const Bytes data(2 * SECTOR_SIZE, 0xa5);
    const auto before = card.contentHash();
    EXPECT_THAT(faultOf([&] { broker.writeData(PARTITION_START + 4096, data); }),
                StartsWith("WriteRefused:"));
    EXPECT_EQ(card.contentHash(), before) << "a write before setSafeToWrite changes nothing";

    broker.setSafeToWrite(true);
    broker.writeData(PARTITION_START + 4096, data);
    // The image is read next without going through the broker, so the written data is flushed
    // first.
    broker.flush();
    EXPECT_EQ(card.readSectors(4096, 2), data);

    // Below the looper partition nothing is written, whatever the write flag says.
    const auto guarded = card.contentHash();
    for (std::uint64_t sector : {std::uint64_t{0}, PARTITION_START - 1})
        EXPECT_THAT(faultOf([&] { broker.writeData(sector, Bytes(SECTOR_SIZE, 1)); }),
                    HasSubstr("looper partition"))
            << sector;
    // These two sectors begin one below the partition and end in its first sector. The write is
    // refused as a whole, and the hash shows that not even the allowed half was written.
    EXPECT_THAT(faultOf([&] { broker.writeData(PARTITION_START - 1, data); }),
                HasSubstr("looper partition"));
    EXPECT_EQ(card.contentHash(), guarded);
    broker.closeDisk();
}

TEST(Sectorgate, NamesOutsideTheTableAreFaultsAndServingGoesOn) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    BrokerClient raw(process.key());
    // The names cover an unknown method, an unknown one behind a real prefix, a real one with a
    // suffix, introspection names that XML-RPC libraries often offer, and real methods behind a
    // foreign prefix.
    for (const char* name :
         {"nope", "currentTime.nope", "readData.x", "system.listMethods", "system.getCapabilities",
          "system.methodHelp", "system.shutdown", "ExampleService.readData", "disk.closeDisk"}) {
        EXPECT_THAT(faultOf([&] { raw.call(name); }), HasSubstr("is not supported")) << name;
    }
    // Bad parameters are faults of their own kinds.
    xmlrpc_c::paramList negative;
    negative.add(xmlrpc_c::value_int(-1));
    negative.add(xmlrpc_c::value_int(1));
    EXPECT_THAT(faultOf([&] { raw.call("readData", negative); }), StartsWith("ValueError:"));
    xmlrpc_c::paramList text;
    // Digits with a trailing letter must be refused, not read as 131072.
    text.add(xmlrpc_c::value_string("131072x"));
    text.add(xmlrpc_c::value_int(1));
    EXPECT_THAT(faultOf([&] { raw.call("readData", text); }), HasSubstr("Not a sector number"));
    EXPECT_EQ(BrokerProxy(process.key()).readData(PARTITION_START, 1), card.readSectors(0, 1));
    BrokerProxy(process.key()).closeDisk();
}

// `head` stands between the XML declaration and the root element, where XML requires a DOCTYPE to
// be. The parameters go in unescaped, so a test can pass any markup.
std::string callOf(const std::string& method, const std::string& params,
                   const std::string& head = "") {
    return "<?xml version=\"1.0\"?>" + head + "<methodCall><methodName>" + method +
           "</methodName><params>" + params + "</params></methodCall>";
}

TEST(Sectorgate, RefusesSixtyFourBitIntegersAndDocumentTypesBeforeParsing) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    // Each level names the one before it eight times, so &h; would grow to 16 * 8^7 = 33554432
    // characters from a request of under a kilobyte.
    const std::string entities =
        "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;\">]>";
    // The well-formed i8 and the one for an unknown method must end in ParseError too: the element
    // itself is refused, before its value or the method counts. 9223372036854775808 is 2^63, one
    // more than a signed 64-bit integer holds.
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"i8 not a number", callOf("getSize", "<param><value><i8>x</i8></value></param>")},
        {"i8 beyond 64 bits",
         callOf("getSize", "<param><value><i8>9223372036854775808</i8></value></param>")},
        {"i8 in an array",
         callOf("getSize",
                "<param><value><array><data><value><i8>x</i8></value></data></array></value>"
                "</param>")},
        {"i8 to an unknown method", callOf("nope", "<param><value><i8>x</i8></value></param>")},
        {"a well-formed i8",
         callOf("readData", "<param><value><i8>131072</i8></value></param><param><value><int>1"
                            "</int></value></param>")},
        {"i8 with a namespace",
         callOf("getSize", "<param><value><ex:i8 xmlns:ex=\"urn:x\">x</ex:i8></value></param>")},
        {"nested entities",
         callOf("getSize", "<param><value><string>&h;</string></value></param>", entities)},
    };
    BrokerClient raw(process.key());
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(faultOf([&] { BrokerClient::resultOf(raw.post("test", c.document)); }),
                    StartsWith("ParseError:"))
            << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.name;
    }
    EXPECT_EQ(BrokerProxy(process.key()).readData(PARTITION_START, 1), card.readSectors(0, 1));
    BrokerProxy(process.key()).closeDisk();
}

TEST(Sectorgate, CloseDiskEndsTheBrokerAndFreesThePort) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    BrokerProxy(process.key()).closeDisk();
    // The answer to closeDisk() may arrive before the listening socket is gone, so the port is
    // tried repeatedly.
    EXPECT_TRUE(eventually(brokerPortIsFree, 1500ms));
    EXPECT_EQ(process.waitForExit(3s), 0);
    EXPECT_THAT(process.output(), HasSubstr("Serving XML-RPC on localhost port 18419\n"));
}

TEST(Sectorgate, ASecondBrokerStopsTheFirstAndTakesThePort) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess first(card.path());
    ASSERT_TRUE(first.waitUntilServing());
    // The same key: the second broker is the same user's.
    BrokerProcess second(card.path(), std::vector<std::string>{first.keyFile()});
    EXPECT_EQ(first.waitForExit(5s), 0) << first.output();
    EXPECT_THAT(second.output(), HasSubstr("killing thread"));
    // Both brokers share one key, so an answer alone would not tell which of them gave it; the
    // second one's own output does.
    ASSERT_TRUE(eventually(
        [&] { return second.output().find("Serving XML-RPC") != std::string::npos; }, 6s))
        << second.output();
    BrokerProxy broker(first.key());
    EXPECT_EQ(broker.readData(PARTITION_START, 1), card.readSectors(0, 1));
    broker.closeDisk();
    EXPECT_EQ(second.waitForExit(3s), 0);
}

TEST(Sectorgate, AHolderOfThePortThatIsNoBrokerOfThisUserOutlastsTheNewcomer) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess other(card.path()); // a broker with another key
    ASSERT_TRUE(other.waitUntilServing());
    // With no arguments given, this broker gets a key file of its own, so its key does not match
    // the holder's.
    BrokerProcess newcomer(card.path());
    // It asks on every pass, since a broker whose key file was replaced ends on its own.
    EXPECT_EQ(newcomer.waitForExit(20s), 1) << newcomer.output();
    EXPECT_TRUE(other.waitUntilServing(100ms)) << "the holder goes on serving";
    BrokerProxy(other.key()).closeDisk();
}

// `arguments` prepares its files in the folder and returns the command line; it runs just before
// its broker starts. The cases share one folder, so each needs file names of its own.
struct KeyFileCase {
    const char* name;
    std::function<std::vector<std::string>(const std::filesystem::path& folder)> arguments;
};

TEST(Sectorgate, KeyFileProblemsEndItWithOneLine) {
    namespace fs = std::filesystem;
    const fs::path folder = testFolder("sectorgate-key-cases");
    // Leftovers of an interrupted run would make create_symlink() fail, so the folder starts
    // empty.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all); // private: each case spoils one thing
    // A well-formed private key file in a private folder of its own.
    const auto validKeyIn = [](const fs::path& dir) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        const fs::path file = dir / "broker.key";
        // The temporary stream is closed at the end of this statement, so the key is written out
        // before the mode is set to 0600.
        std::ofstream(file.string()) << std::string(64, 'd') << "\n";
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        return file;
    };
    const auto write = [&](const char* name, const std::string& content,
                           fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
        std::ofstream((folder / name).string()) << content;
        fs::permissions(folder / name, mode);
        return std::vector<std::string>{(folder / name).string()};
    };
    // Right length, wrong letter case. The same text is searched for in the error output below, so
    // a message quoting the file would be noticed.
    const std::string upper(64, 'A');
    const KeyFileCase cases[] = {
        {"missing",
         [&](const fs::path& f) { return std::vector<std::string>{(f / "none").string()}; }},
        {"upper case", [&](const fs::path&) { return write("upper", upper + "\n"); }},
        {"too short", [&](const fs::path&) { return write("short", std::string(63, 'a')); }},
        {"two lines", [&](const fs::path&) { return write("long", std::string(64, 'a') + "\nx"); }},
        {"readable by others",
         [&](const fs::path&) {
             return write("open", std::string(64, 'c') + "\n",
                          fs::perms::owner_read | fs::perms::others_read);
         }},
        {"a link to a planted key",
         [&](const fs::path& f) {
             // The target is a well-formed private key file, which leaves the link as the reason
             // to refuse.
             write("planted", std::string(64, 'b') + "\n");
             fs::create_symlink(f / "planted", f / "link");
             return std::vector<std::string>{(f / "link").string()};
         }},
        {"a folder open to others",
         [&](const fs::path& f) {
             const fs::path file = validKeyIn(f / "open-folder");
             fs::permissions(f / "open-folder", fs::perms::all);
             return std::vector<std::string>{file.string()};
         }},
        {"a folder of another user",
         [&](const fs::path& f) {
             const fs::path file = validKeyIn(f / "theirs");
             // Giving a folder to another user needs privileges, so this case records a failure
             // when the tests run without them.
             EXPECT_EQ(::chown((f / "theirs").c_str(), 65534, 65534), 0);
             return std::vector<std::string>{file.string()};
         }},
        {"a link on the way",
         [&](const fs::path& f) {
             // The last part of this path is a regular file and the folder above it is the link,
             // so a check of the last part alone would not notice.
             validKeyIn(f / "real");
             fs::create_directory_symlink(f / "real", f / "via");
             return std::vector<std::string>{(f / "via" / "broker.key").string()};
         }},
        {"a hard link",
         [&](const fs::path& f) {
             // Type, owner and mode of the file stay as they were; only its link count goes from 1
             // to 2.
             const fs::path file = validKeyIn(f / "hard");
             fs::create_hard_link(file, f / "hard" / "second");
             return std::vector<std::string>{file.string()};
         }},
        {"a relative path",
         [&](const fs::path& f) {
             // The child inherits the working directory, so the path does lead to a well-formed
             // key and is refused for being relative.
             const fs::path file = validKeyIn(f / "relative");
             return std::vector<std::string>{fs::relative(file).string()};
         }},
        {"no argument", [](const fs::path&) { return std::vector<std::string>{}; }},
        {"two arguments",
         [](const fs::path& f) {
             return std::vector<std::string>{f.string(), f.string()};
         }},
    };
    CardImage card(SMALL_CARD, 2);
    for (const KeyFileCase& c : cases) {
        BrokerProcess broker(card.path(), c.arguments(folder));
        // Greater than 0 rules out both a normal end (0) and a process still running after 3 s
        // (-1).
        EXPECT_GT(broker.waitForExit(3s), 0) << c.name;
        const std::string errors = broker.errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << ": " << errors;
        EXPECT_EQ(broker.output(), "") << c.name;
        EXPECT_EQ(errors.find(upper), std::string::npos) << "the key is never shown";
    }
    fs::remove_all(folder);
}

TEST(Sectorgate, AKeyFileReplacedOrRemovedEndsTheBroker) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const std::string& keyFile)> change;
    } cases[] = {
        {"replaced",
         [](const std::string& keyFile) {
             // rename() puts the complete draft in place in one step, so the path is never missing
             // or half written, which keeps this case apart from the removed one. The draft lies
             // in the same folder because rename() cannot cross file systems.
             const std::string draft = keyFile + ".new";
             std::ofstream(draft) << std::string(64, 'e') << "\n";
             fs::permissions(draft, fs::perms::owner_read | fs::perms::owner_write);
             fs::rename(draft, keyFile);
         }},
        {"removed", [](const std::string& keyFile) { fs::remove(keyFile); }},
    };
    CardImage card(SMALL_CARD, 2);
    for (const auto& c : cases) {
        BrokerProcess broker(card.path());
        ASSERT_TRUE(broker.waitUntilServing()) << c.name;
        c.change(broker.keyFile());
        EXPECT_EQ(broker.waitForExit(5s), 0) << c.name;
        EXPECT_THAT(broker.output(), HasSubstr("The key file was replaced or removed")) << c.name;
        EXPECT_TRUE(brokerPortIsFree()) << c.name;
    }
}

TEST(Sectorgate, ClosedOrFullStandardStreamsNeverStopIt) {
    CardImage card(SMALL_CARD, 2);
    // With these streams nothing reaches the stdout and stderr files, so the test goes by answers
    // and exit status. The pipe is set to 4096 bytes, which 300 lines exceed from 14 bytes each
    // (4200).
    for (auto streams : {BrokerProcess::Streams::Closed, BrokerProcess::Streams::FullPipe}) {
        BrokerProcess process(card.path(), streams);
        ASSERT_TRUE(process.waitUntilServing());
        BrokerProxy broker(process.key());
        // Each request logs a line: far more than the pipe holds.
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(broker.readData(PARTITION_START, 1).size(), SECTOR_SIZE) << i;
        broker.closeDisk();
        EXPECT_EQ(process.waitForExit(3s), 0);
    }
}

TEST(Sectorgate, CtrlCEndsServing) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    // Serving has to be reached first, or the signal could arrive before the broker is ready to
    // handle it.
    process.interrupt();
    // A status of 0 means the broker ended by itself; death by SIGINT (2) would give 128 + 2 =
    // 130.
    EXPECT_EQ(process.waitForExit(3s), 0);
    EXPECT_THAT(process.output(), HasSubstr("\nKeyboard interrupt received, exiting.\n"));
}

} // namespace
