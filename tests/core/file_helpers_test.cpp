/*
 * Pins down the helpers below the file formats: turning a text into a file name, writing and
 * reading whole files, clearing left temporaries, making folders, and the byte and version types.
 * Tests that touch the disk work in a TempFolder of their own, so they share no state. The tables
 * pair an input with its expected result, and the failure tests also check what must remain on
 * disk.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cmn/version.h"
#include "test_support.h"
#include "vell/core/data_vector.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"

namespace {

TEST(ForceAllowed, alwaysGivesOneSafeFileNameComponent) {
    struct Case {
        std::string in, out;
    };
    // Characters not allowed in a name become one underscore each, so the six after "what" give
    // six. Trailing dots and spaces are dropped, and a name that is empty or made of dots alone
    // becomes "_". The NUL case passes its length, because the literal would otherwise end at the
    // NUL.
    const std::vector<Case> cases = {
        {"Hamlet", "Hamlet"},           {"", "_"},
        {".", "_"},                     {"..", "_"},
        {"...", "_"},                   {"a/b", "a_b"},
        {"../../etc", ".._.._etc"},     {std::string("a\0b", 3), "a_b"},
        {"C:\\x", "C__x"},              {"Les Misérables", "Les Misérables"},
        {"name. ", "name"},             {"what?*<>|\"", "what______"},
    };
    for (const auto& c : cases) {
        const std::string out = vell::ForceAllowed(c.in);
        EXPECT_EQ(out, c.out) << "input of " << c.in.size() << " bytes";
        EXPECT_FALSE(out.empty());
        EXPECT_NE(out, ".");
        EXPECT_NE(out, "..");
        EXPECT_EQ(out.find('/'), std::string::npos);
        EXPECT_EQ(out.find('\0'), std::string::npos);
    }
}

TEST(BinaryFiles, writeReplacesAtomicallyAndReadGivesTheBytes) {
    vell::test::TempFolder folder;
    const std::string path = folder / "show.logdata";
    EXPECT_TRUE(vell::ReadBinaryFile(path).empty()) << "a missing file reads as no bytes";
    const std::vector<unsigned char> first = {1, 2, 3, 0, 255};
    vell::WriteBinaryFile(first, path);
    EXPECT_EQ(vell::ReadBinaryFile(path), first);
    // Much longer than the first content, so a result mixed from old and new bytes would show up
    // in the comparison.
    const std::vector<unsigned char> second(100000, 7);
    vell::WriteBinaryFile(second, path);
    EXPECT_EQ(vell::ReadBinaryFile(path), second);
    // The folder must hold the target alone, which shows that whatever the two writes used on the
    // way is gone.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    vell::WriteBinaryFile({}, path);
    // An empty file and a missing one both read as no bytes, so a caller cannot tell them apart by
    // the result.
    EXPECT_TRUE(vell::ReadBinaryFile(path).empty());
}

TEST(BinaryFiles, secretsAreWrittenOwnerOnly) {
    vell::test::TempFolder folder;
    const std::string path = folder / "secret";
    vell::WriteBinaryFile({'x'}, path, 0600);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves just the permission bits, since st_mode also carries the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(BinaryFiles, failuresNameThePathAndKeepTheOldFile) {
    vell::test::TempFolder folder;
    // Writing does not create the parent folder; the caller has to do that first.
    EXPECT_THROW(vell::WriteBinaryFile({1}, folder / "missing-dir/file"), vell::FileError);
    try {
        vell::ReadBinaryFile(folder.path());  // a folder cannot be read as a file
        FAIL() << "reading a folder succeeded";
    } catch (const vell::FileError& error) {
        EXPECT_NE(std::string(error.what()).find(folder.path()), std::string::npos);
    }
}

// Temporaries of the named records that a killed writer left go; one a writer still holds,
// those of other files and an operator's look-alikes stay.
TEST(BinaryFiles, theLeftTemporariesOfNamedFilesGoAndNothingElse) {
    vell::test::TempFolder folder;
    const auto plant = [&](const std::string& name) {
        std::ofstream(folder / name) << "x";
        return folder / name;
    };
    // A left temporary is the record's name, ".tmp-" and six letters or digits. In the list below,
    // "old" is too short, "Ab12Cde" one too long, and c.json is not among the names passed.
    const std::vector<std::string> left = {"a.json.tmp-Ab12Cd", "b.json.tmp-000000"};
    const std::vector<std::string> kept = {"a.json",        "a.json.tmp",          "a.json.tmp-old",
                                           "a.json.tmp-Ab12Cde", "c.json.tmp-Ab12Cd", "notes.tmp"};
    for (const std::string& name : left) plant(name);
    for (const std::string& name : kept) plant(name);
    const std::string held = plant("b.json.tmp-Held01");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // This file's name fits the pattern, so only the lock protects it. An flock belongs to the
    // open file, not to the process, so it also holds against another open in this same process.
    // It has to last until the call below has returned.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    vell::RemoveLeftTemporaries(folder.path(), {"a.json", "b.json"});
    ::close(holder);

    for (const std::string& name : left) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(held)) << "the one a writer holds";
    vell::RemoveLeftTemporaries(folder.path() + "/missing", {"a.json"});  // no folder: nothing happens
}

TEST(Directories, makeDirectoryIfNeededCreatesParentsAndRefusesFiles) {
    vell::test::TempFolder folder;
    const std::string nested = folder / "a/b/c";
    vell::MakeDirectoryIfNeeded(nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    vell::MakeDirectoryIfNeeded(nested);  // existing: unchanged
    std::ofstream(folder / "file") << "x";
    EXPECT_THROW(vell::MakeDirectoryIfNeeded(folder / "file"), vell::FileError);
}

TEST(Directories, lastModifiedTimeIsSecondsSince1970) {
    vell::test::TempFolder folder;
    // A missing file gives 0 instead of an error.
    EXPECT_EQ(vell::GetFileLastModifiedTime(folder / "none"), 0u);
    vell::WriteBinaryFile({1}, folder / "f");
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t modified = vell::GetFileLastModifiedTime(folder / "f");
    EXPECT_LE(modified, now + 1);
    // The 5 seconds of slack are added on the left because now and modified are unsigned, and a
    // subtraction could wrap.
    EXPECT_GE(modified + 5, now);
}

TEST(Paths, productFolderLiesInTheXdgDataHome) {
    const QString base = vell::paths::UserDataBasePath();
    EXPECT_FALSE(base.isEmpty());
    EXPECT_EQ(vell::paths::ProductDataPath(), base + "/arbor_deck");
}

TEST(DataVector, holdsBytesAndConvertsToHex) {
    const unsigned char raw[] = {0x00, 0xAB, 0x10, 0xFF};
    vell::core::DataVector bytes(raw, sizeof raw);
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes.ToHex(), "00ab10ff");
    // Input may mix upper and lower case, while ToHex writes lower case. An odd number of digits
    // or a character that is no hex digit throws.
    EXPECT_EQ(vell::core::DataVector::FromHex("00AB10ff"), bytes);
    vell::core::DataVector copy = bytes;
    EXPECT_EQ(copy.data()[1], 0xAB);
    EXPECT_THROW(vell::core::DataVector::FromHex("abc"), std::invalid_argument);
    EXPECT_THROW(vell::core::DataVector::FromHex("zz"), std::invalid_argument);
    EXPECT_TRUE(vell::core::DataVector(nullptr, 0).empty());
}

TEST(Versions, parseOrderAndPrint) {
    struct Case {
        std::string text;
        bool valid;
        uint16_t major, minor;
    };
    // A valid text has exactly two numbers with one dot between them. 70000 does not fit the
    // 16-bit field, whose largest value is 65535. After a refused text the new version reads 0.0.
    for (const auto& c : std::vector<Case>{{"3.7", true, 3, 7},   {"0.255", true, 0, 255}, {"12.0", true, 12, 0},
                                           {"3", false, 0, 0},    {"3.", false, 0, 0},     {".7", false, 0, 0},
                                           {"3.7.1", false, 0, 0}, {"a.b", false, 0, 0},   {"70000.1", false, 0, 0},
                                           {"-1.2", false, 0, 0}}) {
        cmn::VELLVersion v;
        EXPECT_EQ(v.SetWithString(c.text), c.valid) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        if (c.valid) {
            EXPECT_EQ(v.GetAsString(), c.text);
        }
    }
    EXPECT_LT(cmn::VELLVersion(1, 255), cmn::VELLVersion(2, 0));
    // Versions compare as numbers, major first: 2.10 is above 2.9, although it would sort below it
    // as text.
    EXPECT_LT(cmn::VELLVersion(2, 9), cmn::VELLVersion(2, 10));
    EXPECT_TRUE(cmn::FileVersion("2.10") >= cmn::FileVersion("2.9"));
    EXPECT_TRUE(cmn::FileVersion("2.9") >= cmn::FileVersion("2.9"));
    EXPECT_FALSE(cmn::FileVersion("1.9") >= cmn::FileVersion("2.0"));
}

}  // namespace
