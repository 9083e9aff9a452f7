/*
 * Tests the settings document: how Parse reads lines, how Set, DeleteKey and DeleteSection edit
 * the text while keeping every other line, how values survive a save and reload, and which
 * permission bits Save gives a file. The last test checks that a failed save leaves the old file
 * unchanged. The helpers write raw files, read permission bits and count folder entries, so
 * results are checked on disk as well as through the document.
 */
#include "IniDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "Unprivileged.h"

namespace {

// Binary mode keeps "\n" as written, so these inputs have LF line ends while the document's own
// output is compared as CRLF.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The 07777 mask drops the file-type bits and keeps permissions plus setuid, setgid and sticky, so
// a regular file saved as 0600 compares equal to 0600. A failed stat is reported and yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Counts every entry, including a leftover temporary file from a save.
size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(IniDocument, ReadsWhatTheFileMeansAndIgnoresTheRest) {
    CIniDocument ini;
    // The input starts with a UTF-8 byte order mark, mixes LF and CRLF, and ends without a line
    // end.
    ini.Parse(
        "\xEF\xBB\xBF"
        "Orphan=before any section\n"
        "[General]\r\n"
        "Name = Two words \r\n"
        "this line is garbage\n"
        "; Hidden=comment\n"
        "=no key\n"
        "name=second of the same key\n"
        "Url=http://x/?a=b\n"
        "[Broken\n"
        "Port=8080\n"
        "[ general ]\n"
        "Name=duplicate section\n"
        "Extra=only in the duplicate\n"
        "[Last]\r\n"
        "Empty=\r\n"
        "NoNewline=end");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;  // null: absent
    };
    for (const Case& c : {
             Case{"GENERAL", "NAME", "Two words"},     // case, trimming, first key holds
             Case{"General", "Url", "http://x/?a=b"},  // split at the first "="
             Case{"General", "Hidden", nullptr},       // comment
             Case{"General", "Orphan", nullptr},       // before any section
             Case{"General", "Port", nullptr},         // under the broken header
             Case{"Broken", "Port", "8080"},           // a header without "]"
             Case{"General", "Extra", nullptr},        // the first section holds
             Case{"Last", "Empty", ""},                // present and empty
             Case{"Last", "NoNewline", "end"},         // last line without line end
             Case{"Missing", "Name", nullptr},
         }) {
        const std::string* value = ini.Find(c.section, c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(value, nullptr) << c.section << " " << c.key;
        } else {
            ASSERT_NE(value, nullptr) << c.section << " " << c.key;
            EXPECT_EQ(*value, c.expected) << c.section << " " << c.key;
        }
    }
    // "last" finds [Last] regardless of case, but the key is missing, so the default is returned.
    EXPECT_EQ(ini.GetString("last", "absent", "default"), "default");
}

TEST(IniDocument, SettingKeysKeepEveryOtherLineAsItWas) {
    CIniDocument ini;
    // Every line comes back with CRLF, although this input uses LF.
    ini.Parse("; header\n[A]\nX=1\ngarbage\nY=2\n\n[B]\nZ=3\n[a]\nY=shadowed\n");
    // The key is written as given: "Y=2" becomes "y=20" in the first [A], and the later [a] is
    // left alone.
    ini.Set("a", "y", "20");                       // in place, in the first [A]
    ini.Set("A", "W", "new");                      // after the last non-blank line of [A]
    // Each CR and each LF in a value turns into a space: "\r\n" gives two spaces, so no [INJECTED]
    // header appears.
    ini.Set("C", "V", "line\r\n[INJECTED]\nK=v");  // a value cannot add lines
    EXPECT_EQ(ini.Text(),
              "; header\r\n[A]\r\nX=1\r\ngarbage\r\ny=20\r\nW=new\r\n\r\n[B]\r\nZ=3\r\n"
              "[a]\r\nY=shadowed\r\n[C]\r\nV=line  [INJECTED] K=v\r\n");
    EXPECT_FALSE(ini.HasSection("INJECTED"));

    EXPECT_TRUE(ini.DeleteKey("A", "X"));
    EXPECT_FALSE(ini.DeleteKey("A", "X"));
    // Removes every section whose name matches regardless of case, here [A] and [a], and returns
    // true if any was removed.
    EXPECT_TRUE(ini.DeleteSection("A"));  // both [A] sections
    EXPECT_FALSE(ini.DeleteSection("A"));
    EXPECT_EQ(ini.Text(), "; header\r\n[B]\r\nZ=3\r\n[C]\r\nV=line  [INJECTED] K=v\r\n");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"B", "C"}));
}

TEST(IniDocument, LongAndNonUtf8ValuesTravelUnchanged) {
    TempDir dir;
    const std::string path = dir.File("values.cfg");
    // A 100 KiB value, to test values far longer than a usual line.
    const std::string big(100 * 1024, 'v');
    const std::string latin1 = "Besan\xE7on \xB0 \xFF";
    CIniDocument ini;
    ini.Set("S", "Big", big);
    ini.Set("S", "Latin1", latin1);
    ASSERT_TRUE(ini.Save(path, 0600));
    CIniDocument back;
    ASSERT_EQ(back.Load(path), CIniDocument::LoadResult::kLoaded);
    EXPECT_EQ(back.GetString("S", "Big", ""), big);
    EXPECT_EQ(back.GetString("S", "Latin1", ""), latin1);
    // The saved bytes equal Text() after a reload, so Save writes exactly the document's text.
    EXPECT_EQ(ReadWholeFile(path), back.Text());
}

TEST(IniDocument, SavingGivesANewFileItsModeAndKeepsAnExistingFilesMode) {
    TempDir dir;
    const std::string fresh = dir.File("fresh.cfg");
    const std::string existing = dir.File("existing.cfg");
    WriteText(existing, "[S]\nK=old\n");
    ASSERT_EQ(chmod(existing.c_str(), 0640), 0);

    CIniDocument ini;
    ini.Set("S", "K", "new");
    ASSERT_TRUE(ini.Save(fresh, 0600));
    // The 0600 mode applies only to the new file; the existing file keeps 0640.
    ASSERT_TRUE(ini.Save(existing, 0600));
    EXPECT_EQ(ModeOf(fresh), 0600u);
    EXPECT_EQ(ModeOf(existing), 0640u);
    EXPECT_EQ(ReadWholeFile(existing), "[S]\r\nK=new\r\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);  // no temporary file left behind

    EXPECT_EQ(CIniDocument().Load(dir.File("absent.cfg")), CIniDocument::LoadResult::kMissing);
    EXPECT_FALSE(ini.Save(dir.File("no/such/folder.cfg"), 0600));
}

// A password in the file makes it owner-only whatever mode it had; the
// owner's own rights stay.
TEST(IniDocument, AFileHoldingAPasswordIsSavedOwnerOnly) {
    TempDir dir;
    // Storing a non-empty value under Password, password or PasswordKey clears the group and other
    // bits. 0400 stays 0400 because only those bits are removed, and an empty value or a
    // non-password key leaves the mode unchanged.
    const struct {
        const char* key;
        const char* value;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"Password", "c2VjcmV0", 0644, 0600},
        {"password", "x", 0666, 0600},
        {"PasswordKey", "another key", 0640, 0600},
        {"Password", "x", 0400, 0400},    // read-only for its owner stays so
        {"Password", "", 0644, 0644},     // no password stored
        {"User", "someone", 0644, 0644},  // nothing secret
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("config.cfg");
        // Each case starts from a new file with its own starting mode.
        std::filesystem::remove(path);
        WriteText(path, "[FTP]\nServer=example.org\n");
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        CIniDocument ini;
        ASSERT_EQ(ini.Load(path), CIniDocument::LoadResult::kLoaded);
        ini.Set("FTP", c.key, c.value);
        ASSERT_TRUE(ini.Save(path, 0600)) << c.key;
        EXPECT_EQ(ModeOf(path), c.after) << c.key << "=" << c.value;
    }
}

TEST(IniDocument, AFailedSaveLeavesTheOldFileAsItWas) {
    TempDir dir;
    const std::string folder = dir.File("readonly");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/config.cfg";
    WriteText(path, "[S]\nK=old\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // With the folder at 0555, nothing can be created in or renamed into it, so the save must
    // fail.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);

    CIniDocument ini;
    ini.Set("S", "K", "new");
    // The save runs without privileges because root would bypass the folder's permissions.
    EXPECT_EQ(RunUnprivileged([&] { return ini.Save(path, 0600); }), Outcome::kFalse);
    EXPECT_EQ(ReadWholeFile(path), "[S]\nK=old\n");
    // Only config.cfg remains, so no temporary file was left.
    EXPECT_EQ(EntriesIn(folder), 1u);
    // Restores write permission on the folder, which deleting its file needs.
    chmod(folder.c_str(), 0755);
}

}  // namespace
