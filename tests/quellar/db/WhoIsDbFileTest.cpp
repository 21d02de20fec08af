// The cache file: opening with its status texts, writing and reading back byte for byte,
// damaged files, and saves that fail.
#include "quellar/db/AtomicSave.h"
#include "tests/quellar/db/StoreFileKit.h"
#include "tests/support/CacheTestKit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quellar;

namespace {

// The reference cache file that the byte-for-byte tests write back and compare against.
const std::string kFixture = std::string(FIXTURES_DIR) + "/db/DbCache.xdb";

// Each test gets its own recording context, a fresh scratch folder, the cache's path inside it,
// and the fixture's bytes read anew.
class CacheFile : public ::testing::Test {
protected:
    TRecordingContext Run;
    TScratchFolder Folder;
    std::string Name = Folder / "DbCache.xdb";
    std::string Fixture = ReadBytes(kFixture);

    // Stops every test at once if the fixture read empty, so no comparison is ever made against an
    // empty fixture.
    void SetUp() override { ASSERT_FALSE(Fixture.empty()); }
};

// Every text of every entry, in list order.
std::vector<std::string> Contents(const Tm_WhoIs_Db& Db) {
    std::vector<std::string> All;
    for (int i = 0; i < Db.Count(); ++i) {
        const Tm_WhoIs* E = Db.GetItem(i);
        // History goes through TextToLines and LinesToText so it compares in line form; the six
        // texts are joined with "|" into one string per entry.
        All.push_back(Tm_WhoIs_Db::GetRange(E) + "|" + Db.GetInfo(E) + "|" + Db.GetWhois(E) + "|" +
                      Db.GetUpdated(E) + "|" + LinesToText(TextToLines(Db.GetHistory(E))) + "|" +
                      Db.GetIP32(E));
    }
    return All;
}

TEST_F(CacheFile, AMissingFileIsAnEmptyCacheAndCreatesNothing) {
    {
        // The inner scope ends the cache's life, so its destructor has run before the file is
        // looked for.
        Tm_WhoIs_Db Db(Run, Name, {});
        EXPECT_EQ(Db.Count(), 0);
        EXPECT_FALSE(Db.Modified());
    }
    struct stat Info {};
    // A failing stat means neither opening nor destroying an unchanged empty cache wrote a file.
    EXPECT_NE(::stat(Name.c_str(), &Info), 0);
}

TEST_F(CacheFile, TheFixtureReadsBackAndIsWrittenByteForByte) {
    WriteBytes(Name, Fixture);
    Tm_WhoIs_Db Db(Run, Name, {});
    ASSERT_EQ(Db.Count(), 3);
    EXPECT_EQ(Tm_WhoIs_Db::GetRange(Db.GetItem(0)), "000.000.000.000-255.255.255.255");
    const Tm_WhoIs* Jp = Db.GetItem(1);
    EXPECT_EQ(Tm_WhoIs_Db::GetRange(Jp), "192.168.000.000-192.168.255.255");
    EXPECT_EQ(Db.GetInfo(Jp), Sjis("a. [IPネットワークアドレス] 192.168.0.0/16\r\n"
                                   "b. [ネットワーク名] 表示ソフトポート\r\n"
                                   "g. [組織名] 株式会社能力表\r\n"));
    EXPECT_EQ(
        Db.GetInfo(Db.GetItem(2)),
        "inetnum: 10.0.0.0 - 10.0.3.255\r\nnetname: EXAMPLE-NET\r\ndescr: A&B <Networks>\r\n");
    EXPECT_EQ(Db.GetIP32(Db.GetItem(2)),
              "010.000.000.001=20261201\r\n010.000.000.002=20261130,1\r\n");

    // The same whois text is written back, and after Save both the bytes and Modified must show
    // that nothing changed.
    Db.SetWhois(Db.GetItem(1), Db.GetWhois(Db.GetItem(1))); // a change that changes nothing
    Db.Save();
    EXPECT_EQ(ReadBytes(Name), Fixture);
    EXPECT_FALSE(Db.Modified());
}

TEST_F(CacheFile, AWrittenCacheReadsBackTheSame) {
    std::vector<std::string> Written;
    std::string Bytes;
    {
        Tm_WhoIs_Db Db(Run, Name, {});
        // The reply holds a backslash, a pipe, an ampersand, angle brackets and a doubled CR, so
        // escaping and line folding are checked on the way back in.
        Tm_WhoIs& A = Db.AddRange(kNet, Sjis("表示\\ソフト|ポート & <x>\r\n2行目\r\r\n"));
        Db.SetWhois(&A, "whois.nic.ad.jp");
        Db.SetUpdated(&A);
        Db.AddHistory(&A, EncodeDate(2026, 12, 1));
        Db.CheckAddress(&A, "010.000.000.009", true, 0);
        Tm_WhoIs& B = Db.AddRange("000.000.000.000-255.255.255.255", "whole");
        Db.SetUpdated(&B);
        // The dummy entry is never part of the file, which the search for "IPDUMMY" below checks.
        Db.SetInfo(nullptr, "dummy"); // never saved
        Written = Contents(Db);
        Db.Save();
        Bytes = ReadBytes(Name);
    }
    EXPECT_EQ(Bytes.find("IPDUMMY"), std::string::npos);
    Tm_WhoIs_Db Db(Run, Name, {});
    EXPECT_EQ(Contents(Db), Written);
    // The reopened cache is touched and saved again, and the second file must equal the first to
    // the byte.
    Db.SetUpdated(Db.GetItem(0));
    Db.Save();
    EXPECT_EQ(ReadBytes(Name), Bytes);
    struct stat Info {};
    // The save goes through a temporary file, and a save that succeeded must leave none behind.
    EXPECT_NE(::stat(TempSaveName(Name).c_str(), &Info), 0); // no ".$$$" left behind
}

TEST_F(CacheFile, ReplyLinesEndingInALoneCarriageReturnSurviveASave) {
    std::string Before;
    {
        Tm_WhoIs_Db Db(Run, Name, {});
        Tm_WhoIs& Entry = Db.AddRange(kNet, "inetnum: x\rnetname: y\r\r\ncountry: z\r");
        Db.SetUpdated(&Entry);
        Before = Db.GetInfo(&Entry);
        Db.Save();
    }
    // A lone CR ends a line, and "\r\r\n" folds into one line end, so the reply reads back as
    // three CRLF lines.
    EXPECT_EQ(Before, "inetnum: x\r\nnetname: y\r\ncountry: z\r\n");
    Tm_WhoIs_Db Db(Run, Name, {});
    ASSERT_EQ(Db.Count(), 1);
    EXPECT_EQ(Db.GetInfo(Db.GetItem(0)), Before);
}

TEST_F(CacheFile, OpeningShowsItsProgressAndClearsTheStatus) {
    std::vector<TRangeImage> Ranges;
    for (int i = 0; i < 300; ++i) {
        char Range[48];
        std::snprintf(Range, sizeof Range, "%03d.%03d.000.000-%03d.%03d.255.255", 1 + i / 256,
                      i % 256, 1 + i / 256, i % 256);
        Ranges.emplace_back(Range, "20261201");
    }
    WriteBytes(Name, CacheImage(Ranges));
    Tm_WhoIs_Db Db(Run, Name, {});
    ASSERT_EQ(Db.Count(), 300);

    const std::string Loading = Sjis("データベース読み込み中...");
    const std::string Prefix = Sjis("データベース読み込み中(");
    std::vector<int> Percents;
    std::vector<std::string> Others;
    // Texts that begin with the progress prefix are percents; the rest must be the three phase
    // texts followed by three empty texts that clear the status.
    for (const std::string& Text : Run.Texts)
        if (Text.starts_with(Prefix))
            Percents.push_back(std::stoi(Text.substr(Prefix.size())));
        else
            Others.push_back(Text);
    EXPECT_EQ(Others, (std::vector<std::string>{Loading, Sjis("ノードインデックスの作成中..."),
                                                Sjis("データベース整理中..."), "", "", ""}));
    ASSERT_GT(Percents.size(), 10u);
    EXPECT_EQ(Percents.front(), 0);
    EXPECT_GE(Percents.back(), 98);
    // std::adjacent_find with greater_equal finds the first pair where a value is not below the
    // next, so none found means strictly rising percents.
    EXPECT_TRUE(std::adjacent_find(Percents.begin(), Percents.end(), std::greater_equal<int>()) ==
                Percents.end()); // each percent once, rising
    EXPECT_EQ(Run.Texts[1], Prefix + "0%)...");
    // The context must have been pumped more often than progress was shown.
    EXPECT_GT(Run.Pumps, static_cast<int>(Percents.size()));
}

// A file that must be refused, or read as an empty cache, and is never written.
struct TBadFile {
    const char* Label;
    std::string Bytes;
    bool Damaged;
};

// An IP element holding Depth nested <a> elements, closed again only when Closed is set, so a very
// deep file can be made either well formed or cut off.
std::string Deep(int Depth, bool Closed) {
    std::string Xml = "<ROOT><IP010.000.000.000-010.000.003.255>";
    for (int i = 0; i < Depth; ++i)
        Xml += "<a>";
    if (Closed)
        for (int i = 0; i < Depth; ++i)
            Xml += "</a>";
    return Closed ? Xml + "</IP010.000.000.000-010.000.003.255></ROOT>" : Xml;
}

// The literal has a NUL inside the info text; it is built with an explicit length because a plain
// C string would stop at that NUL.
constexpr char kWithNul[] = "<ROOT><IP010.000.000.000-010.000.003.255><info>a\0b</info><updated>"
                            "20261201</updated></IP010.000.000.000-010.000.003.255></ROOT>";

std::vector<TBadFile> BadFiles(const std::string& Fixture) {
    std::string Binary;
    // 37 is odd, so every run of 256 values of i gives each byte value once; the 1024 bytes repeat
    // that cycle four times.
    for (int i = 0; i < 1024; ++i)
        Binary.push_back(static_cast<char>(i * 37 % 256));
    const std::string Small = "<ROOT><IP010.000.000.000-010.000.003.255><updated>20261201"
                              "</updated></IP010.000.000.000-010.000.003.255></ROOT>";
    return {
        {"shorter than 16 bytes", "<ROOT></ROOT>", true},
        {"truncated", Fixture.substr(0, Fixture.size() / 2), true},
        {"cut inside a double-byte character", Fixture.substr(0, Fixture.find('\x95') + 1), true},
        {"not XML", "This is no XML file, just a line of text.\r\n", true},
        {"binary bytes", Binary, true},
        {"NUL bytes", std::string(kWithNul, sizeof kWithNul - 1), true},
        {"deeply nested, never closed", Deep(200000, false), true},
        {"compressed, 2 GB stated length", CompressedImage(Small, 2ull << 30), true},
        {"compressed, damaged stream", CompressedImage(Small, Small.size()).substr(0, 30), true},
        {"root named otherwise",
         "<?xml version=\"1.0\"?><CACHE><IP010.000.000.000-010.000.003.255>"
         "<updated>20261201</updated></IP010.000.000.000-010.000.003.255>"
         "</CACHE>",
         false},
        {"deeply nested range without a day", Deep(200000, true), false},
        {"element names that are no range",
         "<ROOT><foo><info>x</info></foo><IPbar/><IP1-2-3></IP1-2-3>text<!-- c --></ROOT>", false},
    };
}

// Whichever way a case goes, the file must still hold the bytes that were written, so neither the
// refusal path nor the Save after a dummy write may touch it.
TEST_F(CacheFile, BadFilesAreRefusedOrReadEmptyAndNeverWritten) {
    for (const TBadFile& Case : BadFiles(Fixture)) {
        SCOPED_TRACE(Case.Label);
        WriteBytes(Name, Case.Bytes);
        try {
            Tm_WhoIs_Db Db(Run, Name, {});
            // Reaching this line means the file opened, so the case must be one that reads as an
            // empty cache.
            EXPECT_FALSE(Case.Damaged);
            EXPECT_EQ(Db.Count(), 0);
            // Writing to the dummy and saving must leave the empty cache's file as it was.
            Db.SetInfo(nullptr, "x");
            Db.Save();
        } catch (const EDbDamaged& E) {
            EXPECT_TRUE(Case.Damaged);
            // Where the parser stopped, when it did, comes between these two.
            const std::string Message = E.what(), Whole = DamagedMessage(Name);
            const std::size_t Split = Whole.find(Sjis("壊れている"));
            EXPECT_TRUE(Message.starts_with(Whole.substr(0, Split))) << SjisToUtf8(Message);
            EXPECT_TRUE(Message.ends_with(Whole.substr(Split))) << SjisToUtf8(Message);
        }
        EXPECT_EQ(ReadBytes(Name), Case.Bytes);
    }
}

TEST_F(CacheFile, ADirectoryInTheFilesPlaceIsToldAsSuchNotAsDamage) {
    // A directory stands at the cache's path, and opening must report it as a file error with
    // EISDIR and the path, not as damage.
    ASSERT_EQ(::mkdir(Name.c_str(), 0755), 0);
    try {
        Tm_WhoIs_Db Db(Run, Name, {});
        ADD_FAILURE() << "a folder opened as a cache";
    } catch (const EFileError& E) {
        EXPECT_EQ(E.ErrorCode(), EISDIR);
        EXPECT_EQ(E.FileName(), Name);
    }
}

TEST_F(CacheFile, ACompressedFileLoadsAndIsSavedPlain) {
    const std::string Xml = CacheImage({{kNet, "20261201"}});
    // A compressed image whose stated length is the true XML size loads like a plain file.
    WriteBytes(Name, CompressedImage(Xml, Xml.size()));
    Tm_WhoIs_Db Db(Run, Name, {});
    ASSERT_EQ(Db.Count(), 1);
    Db.SetUpdated(Db.GetItem(0));
    Db.Save();
    // The save writes plain XML, not the compressed form it was read from.
    EXPECT_TRUE(ReadBytes(Name).starts_with("<?xml"));
}

TEST_F(CacheFile, AForeignRootTakesNoNewRanges) {
    const std::string Bytes = "<?xml version=\"1.0\"?><CACHE/>";
    WriteBytes(Name, Bytes);
    {
        Tm_WhoIs_Db Db(Run, Name, {});
        // With a root named otherwise no range can be added, and since nothing changed the file
        // stays as it was.
        EXPECT_ANY_THROW(Db.AddRange(kNet, "r"));
        EXPECT_EQ(Db.Count(), 0);
    }
    EXPECT_EQ(ReadBytes(Name), Bytes);
}

TEST_F(CacheFile, AnEmptiedCacheLeavesTheLastFile) {
    // The only entry's day is old enough that opening drops it, so the cache opens with no
    // entries.
    const std::string Expired = CacheImage({{kNet, "20250101"}});
    WriteBytes(Name, Expired);
    {
        Tm_WhoIs_Db Db(Run, Name, {});
        EXPECT_EQ(Db.Count(), 0);
        Db.AddRange(kNet, "r");
        // Adding and then deleting leaves the cache modified but empty; Save writes nothing, so
        // Modified stays set and the old file stays.
        Db.Delete(0);
        EXPECT_TRUE(Db.Modified());
        Db.Save();
        EXPECT_TRUE(Db.Modified()); // nothing was written
    }
    EXPECT_EQ(ReadBytes(Name), Expired);

    WriteBytes(Name, Fixture);
    {
        Tm_WhoIs_Db Db(Run, Name, {});
        Db.SetUpdated(Db.GetItem(0));
        // A modified cache that was cleared is not written by its destructor either, so the
        // fixture survives.
        Db.Clear();
    }
    EXPECT_EQ(ReadBytes(Name), Fixture);
}

TEST_F(CacheFile, AFailedSaveKeepsModifiedAndTheOldFile) {
    {
        // The folder in the path does not exist, so Save throws and the cache stays modified.
        Tm_WhoIs_Db Db(Run, Folder / "missing/DbCache.xdb", {});
        Db.AddRange(kNet, "r");
        EXPECT_THROW(Db.Save(), EFileError);
        EXPECT_TRUE(Db.Modified());
    } // the destructor's save fails quietly

    WriteBytes(Name, Fixture);
    const std::string Blocker = TempSaveName(Name);
    // A directory at the temporary save name blocks the save before the real file is touched.
    ASSERT_EQ(::mkdir(Blocker.c_str(), 0755), 0);
    Tm_WhoIs_Db Db(Run, Name, {});
    Db.AddRange(kNet, "new reply");
    try {
        Db.Save();
        ADD_FAILURE() << "saved through a directory";
    } catch (const EFileError& E) {
        // The error names the blocked temporary path, converted the same way before it is searched
        // for.
        EXPECT_NE(std::string(E.what()).find(Utf8ToSjis(Blocker)), std::string::npos);
    }
    EXPECT_TRUE(Db.Modified());
    EXPECT_EQ(ReadBytes(Name), Fixture);

    // Once the block is gone the same cache saves, which clears Modified and replaces the fixture.
    ASSERT_EQ(::rmdir(Blocker.c_str()), 0);
    Db.Save();
    EXPECT_FALSE(Db.Modified());
    EXPECT_NE(ReadBytes(Name), Fixture);
}

} // namespace
