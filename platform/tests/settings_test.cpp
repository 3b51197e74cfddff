/*
 * Tests SettingsStore, which keeps named sections of dword and string values in a text file laid
 * out like a registry export. It also tests RegistryDword and RegistryString, which read one value
 * when constructed and write it back on Set. Each test gets a fresh scratch folder whose store
 * file lies in a subfolder that does not exist yet, and tests that Put text create that subfolder
 * first. The cases cover the exact written form, lenient reading of hand-written files, keeping
 * unknown lines and their order, refusing texts that cannot be stored, failed writes, the choice
 * of default path, and writers that overlap across threads and processes. They also cover
 * reporting unreadable lines through Problems.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/kit/files.h"

namespace qx::platform {
namespace {

// Members are initialized in declaration order: path needs dir and store needs path. File and Put
// read and replace the whole file directly, without the store.
class SettingsTest : public ::testing::Test {
  protected:
    std::string File() const { return kit::ReadFile(path); }
    void Put(const std::string& text) const { kit::WriteFile(path, text); }

    kit::ScratchDir dir;
    std::string path = dir / "Quillmarsh Electronics/registry.txt";
    SettingsStore store{path};
};

TEST_F(SettingsTest, WritesLikeARegistryExport) {
    EXPECT_TRUE(store.WriteDword("Quexarion", "ApoxBaudRate", 10));
    EXPECT_TRUE(store.WriteString("Quexarion", "ModuleFolder", "C:\\Quill \"mods\"\xB0"));
    EXPECT_TRUE(store.WriteDword("Quexarion\\Sub", "X", 0xDEADBEEF));
    // Lines end in CRLF. A dword is written as eight lower-case hex digits, so 10 becomes
    // 0000000a. Inside quotes, a backslash or quote gets a backslash before it, while other bytes
    // such as \xB0 are copied unchanged. Sections are separated by a blank line, and a header's
    // backslash is written as is.
    EXPECT_EQ(File(),
              "[Quexarion]\r\n"
              "\"ApoxBaudRate\"=dword:0000000a\r\n"
              "\"ModuleFolder\"=\"C:\\\\Quill \\\"mods\\\"\xB0\"\r\n"
              "\r\n"
              "[Quexarion\\Sub]\r\n"
              "\"X\"=dword:deadbeef\r\n");
    EXPECT_EQ(store.ReadDword("Quexarion", "ApoxBaudRate"), 10u);
    EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), "C:\\Quill \"mods\"\xB0");
    EXPECT_EQ(store.ReadDword("Quexarion\\Sub", "X"), 0xDEADBEEFu);
}

TEST_F(SettingsTest, ReadsWhatAPersonMightHaveWritten) {
    std::filesystem::create_directories(dir / "Quillmarsh Electronics");
    Put("[quexarion]\n"
        "\"Upper\"=dword:0000FFFF\n"
        "\"Mixed\"=DWORD:AbCdEf01\n"
        "\"Short\"=dword:a\n"
        "\"Text\"=\"t\"   \n"
        "\"BadEscape\"=\"a\\nb\"\n"
        "\"Unclosed\"=\"abc\n"
        "[Other]\n"
        "\"Upper\"=dword:00000001\n");
    // Each name is looked up both as a dword and as a string, so a value of one kind must read as
    // missing when asked for as the other.
    struct Case {
        const char* name;
        std::optional<std::uint32_t> dword;
        std::optional<std::string> text;
    };
    // Section and value names match regardless of case, and hex digits may be of either case. A
    // dword needs all eight digits, so "a" fails. Spaces after a closing quote are allowed. An
    // unknown escape or a missing closing quote makes a string unreadable.
    const Case cases[] = {
        {"upper", 0xFFFF, std::nullopt},           {"MIXED", 0xABCDEF01, std::nullopt},
        {"Short", std::nullopt, std::nullopt},     {"Text", std::nullopt, "t"},
        {"BadEscape", std::nullopt, std::nullopt}, {"Unclosed", std::nullopt, std::nullopt},
        {"Missing", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.ReadDword("QUEXARION", c.name), c.dword);
        EXPECT_EQ(store.ReadString("Quexarion", c.name), c.text);
    }
    // The same value name in another section is a separate value, and an absent section gives
    // nothing.
    EXPECT_EQ(store.ReadDword("Other", "Upper"), 1u);
    EXPECT_EQ(store.ReadDword("Missing", "Upper"), std::nullopt);
}

TEST_F(SettingsTest, KeepsUnknownLinesOrderAndFirstSpelling) {
    std::filesystem::create_directories(dir / "Quillmarsh Electronics");
    Put("Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[Quexarion]\r\n"
        "\"AutoUpdate\"=dword:00000001\r\n"
        "@=\"default value\"\r\n"
        "\"Odd\"=hex:01,02\r\n"
        "\r\n"
        "[Later]\r\n"
        "\"Keep\"=\"x\"\n");
    // A write through a differently cased name updates the existing line and keeps its first
    // spelling. A new value goes after the section's last value, before the blank line, and a new
    // section is added at the end after a blank line. Unknown lines stay unchanged, and the last
    // line's LF ending becomes CRLF.
    EXPECT_TRUE(store.WriteDword("QUEXARION", "autoupdate", 0));
    EXPECT_TRUE(store.WriteString("quexarion", "NewOne", "n"));
    EXPECT_TRUE(store.WriteDword("Fresh", "Value", 7));
    EXPECT_EQ(File(),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "; a comment\r\n"
              "[Quexarion]\r\n"
              "\"AutoUpdate\"=dword:00000000\r\n"
              "@=\"default value\"\r\n"
              "\"Odd\"=hex:01,02\r\n"
              "\"NewOne\"=\"n\"\r\n"
              "\r\n"
              "[Later]\r\n"
              "\"Keep\"=\"x\"\r\n"
              "\r\n"
              "[Fresh]\r\n"
              "\"Value\"=dword:00000007\r\n");
}

TEST_F(SettingsTest, ValueOfTheOtherKindReadsAsMissing) {
    EXPECT_TRUE(store.WriteString("Quexarion", "ApoxBaudRate", "2"));
    // The string "2" does not read as a dword, so RegistryDword falls back to its default, which
    // is also 2.
    EXPECT_EQ(store.ReadDword("Quexarion", "ApoxBaudRate"), std::nullopt);
    RegistryDword rate("Quexarion", "ApoxBaudRate", 2, store);
    EXPECT_EQ(rate.Value(), 2);
    // Setting it replaces the text with a number.
    EXPECT_TRUE(rate.Set(1));
    EXPECT_EQ(store.ReadDword("Quexarion", "ApoxBaudRate"), 1u);
    EXPECT_EQ(store.ReadString("Quexarion", "ApoxBaudRate"), std::nullopt);
}

TEST_F(SettingsTest, RefusesTextsThatCannotBeStored) {
    EXPECT_TRUE(store.WriteString("Quexarion", "Name", "before"));
    // Newline, CR and NUL cannot sit in a one-line quoted string, so they are refused. So is a
    // section name that holds a newline or is empty, and the earlier value stays.
    for (const std::string& bad :
         {std::string("two\nlines"), std::string("cr\r"), std::string("nul\0x", 5)}) {
        EXPECT_FALSE(store.WriteString("Quexarion", "Name", bad));
    }
    EXPECT_FALSE(store.WriteDword("Bad\nSection", "Name", 1));
    EXPECT_FALSE(store.WriteDword("", "Name", 1));
    EXPECT_EQ(store.ReadString("Quexarion", "Name"), "before");

    RegistryString name("Quexarion", "Name", "default", store);
    // Set returns false when the store refuses the text, yet the object keeps the new value in
    // memory.
    EXPECT_FALSE(name.Set("a\nb"));
    EXPECT_EQ(name.Value(), "a\nb");  // kept for this run
    EXPECT_EQ(store.ReadString("Quexarion", "Name"), "before");
}

TEST_F(SettingsTest, SettingObjectsReadOnceAndWriteOnSet) {
    RegistryDword missing("Quexarion", "DebugPortEnabled", 1, store);
    EXPECT_EQ(missing.Value(), 1);
    // Constructing a setting reads the store, but reading never creates the file, which access
    // confirms by giving -1.
    EXPECT_EQ(::access(path.c_str(), F_OK), -1);  // reading creates nothing
    EXPECT_TRUE(missing.Set(0));
    EXPECT_EQ(store.ReadDword("Quexarion", "DebugPortEnabled"), 0u);

    RegistryDword negative("Quexarion", "Offset", 0, store);
    // A negative value is stored as its 32-bit two's-complement pattern: -2 becomes 0xFFFFFFFE and
    // reads back as -2.
    EXPECT_TRUE(negative.Set(-2));
    EXPECT_EQ(store.ReadDword("Quexarion", "Offset"), 0xFFFFFFFEu);
    EXPECT_EQ(RegistryDword("Quexarion", "Offset", 0, store).Value(), -2);

    // Two objects of one value: each keeps what it read until it is set.
    RegistryDword echoA("Quexarion", "EchoTransmits", 0, store);
    RegistryDword echoB("Quexarion", "EchoTransmits", 0, store);
    // Set writes the file, but echoB read its value when constructed and still shows 0.
    echoA.Set(1);
    EXPECT_EQ(echoA.Value(), 1);
    EXPECT_EQ(echoB.Value(), 0);

    // A 1000-character path round-trips through the file unchanged.
    std::string longPath(1000, 'p');
    longPath[0] = '/';
    RegistryString folder("Quexarion", "ModuleFolder", "/opt/default", store);
    EXPECT_EQ(folder.Value(), "/opt/default");
    EXPECT_TRUE(folder.Set(longPath));
    EXPECT_EQ(RegistryString("Quexarion", "ModuleFolder", "", store).Value(), longPath);
    // The static Read gives the default for a value the store does not have.
    EXPECT_EQ(RegistryString::Read("Quexarion", "Nothing", "dflt", store), "dflt");
}

TEST_F(SettingsTest, FailedWriteKeepsTheValueInMemory) {
    // A folder where the file should be: nothing can be written.
    ASSERT_TRUE(std::filesystem::create_directories(path));
    RegistryDword value("Quexarion", "AutoUpdate", 1, store);
    // Set fails because the file's path is a folder, yet the object's value is still the new one.
    EXPECT_FALSE(value.Set(0));
    EXPECT_EQ(value.Value(), 0);
    RegistryString text("Quexarion", "QuickScriptFileName", "QuickScript.scp", store);
    EXPECT_FALSE(text.Set("Other.scp"));
    EXPECT_EQ(text.Value(), "Other.scp");
}

TEST_F(SettingsTest, UnreadableFileIsNeverReplaced) {
    // Root could read a file of mode 0200, so an unreadable file could not be made.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    EXPECT_TRUE(store.WriteDword("Quexarion", "Keep", 5));
    // 0200 allows writing but not reading. The store cannot read what is there, so it refuses to
    // write, and after read permission is restored Keep is still 5.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    EXPECT_FALSE(store.WriteDword("Quexarion", "Other", 1));
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(store.ReadDword("Quexarion", "Keep"), 5u);
}

TEST_F(SettingsTest, DefaultPathFollowsTheEnvironment) {
    {
        // QX_REGISTRY_FILE wins whenever it is set. Without it, XDG_CONFIG_HOME is used, and
        // without both, HOME with .config, each followed by the same subfolder and file name.
        kit::ScopedEnv file("QX_REGISTRY_FILE", "/x/registry.txt");
        EXPECT_EQ(SettingsStore::DefaultPath(), "/x/registry.txt");
    }
    // Removing the variable for the rest of the test lets the later lookups fall through to the
    // next source.
    kit::ScopedEnv noFile("QX_REGISTRY_FILE", std::nullopt);
    {
        kit::ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(SettingsStore::DefaultPath(), "/cfg/Quillmarsh Electronics/registry.txt");
    }
    kit::ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    kit::ScopedEnv home("HOME", "/home/tech");
    EXPECT_EQ(SettingsStore::DefaultPath(),
              "/home/tech/.config/Quillmarsh Electronics/registry.txt");
}

// Every write is a read-modify-write of the whole file: without the lock,
// writers that overlap lose each other's values.
TEST_F(SettingsTest, ConcurrentWritersLoseNothing) {
    // Four writers, each with its own store on the same file, write 40 distinct names each, and
    // all 160 must be present at the end.
    constexpr int kEach = 40;
    auto writeMany = [this](const std::string& prefix) {
        SettingsStore own(path);
        int failed = 0;
        for (int i = 0; i < kEach; ++i) {
            failed += own.WriteDword("Quexarion", prefix + std::to_string(i),
                                     static_cast<std::uint32_t>(i))
                          ? 0
                          : 1;
        }
        return failed;
    };
    // The children are forked before the threads start. Each child returns its failure count, at
    // most 40, as its exit code.
    pid_t a = testing::StartChild([&] { return writeMany("ProcessA"); });
    pid_t b = testing::StartChild([&] { return writeMany("ProcessB"); });
    std::atomic<int> threadFailures{0};
    std::thread t1([&] { threadFailures += writeMany("ThreadA"); });
    std::thread t2([&] { threadFailures += writeMany("ThreadB"); });
    t1.join();
    t2.join();
    EXPECT_EQ(testing::WaitChild(a), 0);
    EXPECT_EQ(testing::WaitChild(b), 0);
    EXPECT_EQ(threadFailures, 0);
    for (const char* prefix : {"ProcessA", "ProcessB", "ThreadA", "ThreadB"}) {
        for (int i = 0; i < kEach; ++i) {
            // ASSERT stops at the first missing value instead of reporting up to 160 of them.
            ASSERT_EQ(store.ReadDword("Quexarion", prefix + std::to_string(i)),
                      static_cast<std::uint32_t>(i))
                << prefix << i;
        }
    }
}

}  // namespace
}  // namespace qx::platform

namespace qx::platform {
namespace {

// Files from any editor keep their settings, are written back line for
// line, and what cannot be read is named rather than passed over.
TEST_F(SettingsTest, EveryEditorsFileKeepsItsSettingsAndItsSection) {
    std::filesystem::create_directories(dir / "Quillmarsh Electronics");
    struct Case {
        const char* what;
        std::string text;
    };
    // A UTF-8 byte order mark, lines ended by CR alone, and tabs around the equals sign must each
    // still read Baud as 10 with no problems reported.
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF[Quexarion]\r\n\"Baud\"=dword:0000000a\r\n; note\r\n"},
        {"CR alone", "[Quexarion]\r\"Baud\"=dword:0000000a\r; note\r"},
        {"tabs around =", "[Quexarion]\n\"Baud\"\t=\tdword:0000000a\n; note\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.text);
        EXPECT_EQ(store.ReadDword("Quexarion", "Baud"), 10u);
        EXPECT_TRUE(store.Problems().empty());
        ASSERT_TRUE(store.WriteDword("Quexarion", "Other", 1));
        const std::string file = File();
        // One section, the new value in it, the comment kept.
        EXPECT_EQ(file.find("[Quexarion]"), file.rfind("[Quexarion]")) << file;
        // The comment line comes back ending in CRLF, whatever ending it had before.
        EXPECT_NE(file.find("; note\r\n"), std::string::npos) << file;
        EXPECT_EQ(store.ReadDword("Quexarion", "Other"), 1u);
        EXPECT_EQ(store.ReadDword("Quexarion", "Baud"), 10u);
    }
}

TEST_F(SettingsTest, WhatCannotBeReadIsNamedAndKept) {
    std::filesystem::create_directories(dir / "Quillmarsh Electronics");
    Put("[Quexarion]\r\n\"ModuleFolder\"=\"/opt/qu\r\n\"Baud\"=dword:0a\r\n");
    const std::vector<std::string> problems = store.Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("line 2 cannot be read: \"ModuleFolder\"=\"/opt/qu"),
              std::string::npos);
    EXPECT_NE(problems[1].find("line 3"), std::string::npos);
    // Writing still works, and the line that could not be read is kept as it was.
    ASSERT_TRUE(store.WriteDword("Quexarion", "Baud", 11));
    EXPECT_NE(File().find("\"ModuleFolder\"=\"/opt/qu\r\n"), std::string::npos);

    // UTF-16 is refused, named, and never replaced.
    const std::string utf16("\xFF\xFE[\0Q\0]\0", 8);
    Put(utf16);
    EXPECT_NE(store.Problems().at(0).find("UTF-16"), std::string::npos);
    // The write is refused, and the file's bytes stay exactly as they were.
    EXPECT_FALSE(store.WriteDword("Quexarion", "Baud", 12));
    EXPECT_EQ(File(), utf16);
}

}  // namespace
}  // namespace qx::platform
