// The cache index in memory: ranges and levels, order and covers, finding and adding,
// and the texts of an entry.
#include "quellar/db/CacheTextRules.h"
#include "tests/support/CacheTestKit.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace quellar;

namespace {

// The fixture's cache starts with no file at a new path and default settings; the expected texts
// show the recording context's day as 20261216.
class WhoIsDb : public ::testing::Test {
protected:
    TRecordingContext Run;
    TScratchFolder Folder;
    Tm_WhoIs_Db Db{Run, Folder / "DbCache.xdb", TCacheSettings{}};

    // Adds a range whose info is "reply" and returns a pointer to the entry in the list.
    Tm_WhoIs* Add(const std::string& Range) { return &Db.AddRange(Range, "reply"); }
    // The cover's start and end joined by "|", so "|" means the entry has no cover.
    std::string Covers(int i) const { return Db[i].CoverStart + "|" + Db[i].CoverEnd; }
    // True when the entry's element has a direct child of that name.
    bool HasElement(const Tm_WhoIs* Entry, const char* Name) {
        return static_cast<bool>(Db.Document().FindPath(Entry->Node, {Name}));
    }
};

// Level follows the width of the range: the whole space is 0, a 010/8 range 1, a /16 range 2,
// 010.000.000-003 is 3, and a few addresses or a single one are 4.
TEST_F(WhoIsDb, RangeAndLevelComeFromTheElementName) {
    const struct {
        const char* Range;
        int Level;
    } Cases[] = {
        {"000.000.000.000-255.255.255.255", 0}, {"010.000.000.000-010.255.255.255", 1},
        {"010.000.000.000-010.000.255.255", 2}, {"192.168.000.000-192.168.255.255", 2},
        {"010.000.000.000-010.000.003.255", 3}, {"192.000.002.005-192.000.002.009", 4},
        {"192.000.002.001-192.000.002.001", 4},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Range);
        Tm_WhoIs* Entry = Add(Case.Range);
        EXPECT_EQ(std::string(Entry->Node.name()), std::string("IP") + Case.Range);
        EXPECT_EQ(Tm_WhoIs_Db::GetRange(Entry), Case.Range);
        EXPECT_EQ(Entry->StartIP + "-" + Entry->EndIP, Case.Range);
        EXPECT_EQ(Entry->Level, Case.Level);
        EXPECT_TRUE(Entry->FromCache);
    }
    // A null entry has an empty range.
    EXPECT_EQ(Tm_WhoIs_Db::GetRange(nullptr), "");
}

TEST_F(WhoIsDb, AddedRangeGoesRightAfterTheWiderOneAndGetsItsCoverOnSort) {
    Add("010.000.000.000-010.000.003.255");
    Tm_WhoIs* New = Add("010.000.001.000-010.000.001.255");
    ASSERT_EQ(Db.Count(), 2);
    // The narrower range sits right after the wider one that holds it.
    EXPECT_EQ(Db.GetItem(1), New);
    EXPECT_EQ(Covers(1), "|"); // no cover until the next sort
    Db.SortByLevel();
    EXPECT_EQ(Covers(0), "|");
    // After the sort the /24 is covered by the /22 added before it, while the first entry has no
    // cover.
    EXPECT_EQ(Covers(1), "010.000.000.000|010.000.003.255");
}

TEST_F(WhoIsDb, AddRangeKeepsLevelOrderAndPutsAnEqualRangeBefore) {
    Add("010.000.000.000-010.000.003.255");
    Add("010.000.000.000-010.255.255.255");
    Add("192.000.002.000-192.000.002.255");
    Add("000.000.000.000-255.255.255.255");
    Add("009.000.000.000-009.000.000.000");
    // Entries stay in level order: 0, 1, then the two level-3 ranges in text order, then the
    // single address at level 4.
    EXPECT_EQ(IndexRanges(Db), (std::vector<std::string>{
                                   "000.000.000.000-255.255.255.255",
                                   "010.000.000.000-010.255.255.255",
                                   "010.000.000.000-010.000.003.255",
                                   "192.000.002.000-192.000.002.255",
                                   "009.000.000.000-009.000.000.000",
                               }));
    Tm_WhoIs* Second = Add("192.000.002.000-192.000.002.255");
    // An equal range is put before the one already present, here at index 3, and gets its own
    // element, so the root has six children.
    EXPECT_EQ(Db.GetItem(3), Second); // a second entry and element for the same range
    EXPECT_EQ(Db.Document().CountChildren(Db.Document().FindRoot()), 6);
}

TEST_F(WhoIsDb, ManyAddsMatchASortedList) {
    // A fixed seed keeps the 400 ranges the same on every run.
    std::mt19937 Random(42);
    for (int i = 0; i < 400; ++i) {
        const int A = static_cast<int>(Random() % 4), B = static_cast<int>(Random() % 256);
        const int C = static_cast<int>(Random() % 5);
        char Range[40];
        if (C == 0)
            std::snprintf(Range, sizeof Range, "%03d.%03d.000.000-%03d.%03d.255.255", A, B, A, B);
        else if (C == 3) // not canonical: sorted by its text among the canonical ones
            std::snprintf(Range, sizeof Range, "%d.%d.%d.0-%d.%d.%d.255", A, B, C, A, B, C);
        else if (C == 4)
            std::snprintf(Range, sizeof Range, "%03d.%03d.300.000-%03d.%03d.300.255", A, B, A, B);
        else
            std::snprintf(Range, sizeof Range, "%03d.%03d.%03d.000-%03d.%03d.%03d.255", A, B, C, A,
                          B, C + 1);
        Add(Range);
    }
    const std::vector<std::string> Added = IndexRanges(Db);
    std::vector<const Tm_WhoIs*> Indexed; // the order IndexesByRange gives, equal ranges too
    // IndexesByRange yields indices in range order without moving the entries, equal ranges in the
    // same order SortByRange later gives them.
    for (const int i : Db.IndexesByRange())
        Indexed.push_back(Db.GetItem(i));
    EXPECT_EQ(IndexRanges(Db), Added); // nothing moved
    Db.SortByRange();
    std::vector<std::string> ByRange = Added;
    std::sort(ByRange.begin(), ByRange.end());
    EXPECT_EQ(IndexRanges(Db), ByRange);
    std::vector<const Tm_WhoIs*> Sorted;
    for (int i = 0; i < Db.Count(); ++i)
        Sorted.push_back(Db.GetItem(i));
    // Sorting by range must put the entries themselves, not just their range texts, in the order
    // IndexesByRange gave.
    EXPECT_EQ(Indexed, Sorted);
    Db.SortByLevel();
    // Sorting by level again restores exactly the order that AddRange kept, and levels never fall
    // along the list.
    EXPECT_EQ(IndexRanges(Db), Added);
    for (int i = 1; i < Db.Count(); ++i)
        ASSERT_LE(Db[i - 1].Level, Db[i].Level);
}

TEST_F(WhoIsDb, CoversNameTheFarthestReachingEarlierEntryOfTheLevel) {
    for (const char* Range : {"010.000.000.000-010.000.003.255", "010.000.001.000-010.000.001.255",
                              "010.000.002.000-010.000.005.255", "010.000.004.000-010.000.004.255",
                              "010.000.009.000-010.000.009.255", "010.000.000.000-010.000.255.255",
                              "010.001.000.000-010.001.255.255"})
        Add(Range);
    Db.SortByLevel();
    // Within level 3 the order is 000-003, 001, 002-005, 004, 009; 001 lies inside 000-003;
    // 002-005 ends past 003; 004 lies inside 002-005, the farthest reach so far; and 009 lies past
    // 005.
    const std::vector<std::string> Expected = {
        "|",                               // 010.000/16: first of level 2
        "|",                               // 010.001/16
        "|",                               // 010.000.000-003: first of level 3
        "010.000.000.000|010.000.003.255", // 001
        "|",                               // 002-005 reaches farther
        "010.000.002.000|010.000.005.255", // 004
        "|",                               // 009
    };
    for (int i = 0; i < Db.Count(); ++i) {
        SCOPED_TRACE(Tm_WhoIs_Db::GetRange(Db.GetItem(i)));
        EXPECT_EQ(Covers(i), Expected[static_cast<std::size_t>(i)]);
    }
}

TEST_F(WhoIsDb, SortByRangeIgnoresLevels) {
    Add("192.000.002.000-192.000.002.255");
    Add("010.000.000.000-010.255.255.255");
    Db.SortByRange();
    // By range text 010 sorts before 192 whatever their levels.
    EXPECT_EQ(Tm_WhoIs_Db::GetRange(Db.GetItem(0)), "010.000.000.000-010.255.255.255");
    Db.SortByLevel();
    // By level the 010 /8 (level 1) stays before the 192 /24 (level 3).
    EXPECT_EQ(Tm_WhoIs_Db::GetRange(Db.GetItem(0)), "010.000.000.000-010.255.255.255");
    EXPECT_EQ(Db[1].Level, 3);
}

// Read in one walk, the texts are those each entry's own views give.
TEST_F(WhoIsDb, EntryTextsAreTheViewsOfEveryEntry) {
    // The arguments are the range, the updated day, the history and the ip32 lines.
    TRangeImage Full("010.000.000.000-010.000.000.255", "20261210", "20261201\r\n20261210\r\n",
                     "010.000.000.001=20261210\r\n");
    TRangeImage NoHistory("010.000.001.000-010.000.001.255", "20261211");
    TRangeImage Layout("010.000.002.000-010.000.002.255", "20261212");
    // Extra adds a history with whitespace, an unusual byte pair and a nested element, plus an
    // ip32 holding only a line end.
    Layout.Extra = "<history>\n \x81\x40<b/>20261213\r\n</history><ip32>\n</ip32>";
    TRangeImage Twice("010.000.003.000-010.000.003.255", "20261214", "20261214\r\n",
                      "010.000.003.009=20261214,1\r\n");
    // A second history and a second ip32 after the first ones; the texts must still be those the
    // entry's views give.
    Twice.Extra = "<history>20261215\r\n</history><ip32>010.000.003.001=20261215</ip32>";
    // This cache is built straight from an in-memory image rather than read from a file.
    const Tm_WhoIs_Db Cache(Run, TCacheSettings{}, CacheImage({Full, NoHistory, Layout, Twice}));
    ASSERT_EQ(Cache.Count(), 4);
    const std::vector<Tm_WhoIs_Db::TEntryTexts> Texts = Cache.EntryTexts();
    ASSERT_EQ(Texts.size(), 4u);
    for (int i = 0; i < Cache.Count(); ++i) {
        SCOPED_TRACE(Tm_WhoIs_Db::GetRange(Cache.GetItem(i)));
        EXPECT_EQ(Texts[static_cast<std::size_t>(i)].History, Cache.HistoryView(Cache.GetItem(i)));
        EXPECT_EQ(Texts[static_cast<std::size_t>(i)].IP32, Cache.IP32View(Cache.GetItem(i)));
    }
    EXPECT_EQ(Texts[1].History, "20261211"); // the updated day stands in for no history
    EXPECT_NE(Texts[3].IP32.find("010.000.003.009"), std::string_view::npos);
}

TEST_F(WhoIsDb, FindRangeFindsEveryLevel) {
    const std::vector<std::string> Ranges = {
        "000.000.000.000-255.255.255.255", "010.000.000.000-010.255.255.255",
        "010.000.000.000-010.000.255.255", "010.000.000.000-010.000.003.255",
        "010.000.000.000-010.000.000.255", "010.000.000.005-010.000.000.009"};
    // Ranges are added narrowest first, so finding cannot depend on the order they were given in.
    for (auto It = Ranges.rbegin(); It != Ranges.rend(); ++It)
        Add(*It);
    for (const std::string& Range : Ranges) {
        SCOPED_TRACE(Range);
        const int Found = Db.FindRange(Range);
        ASSERT_GE(Found, 0);
        EXPECT_EQ(Tm_WhoIs_Db::GetRange(Db.GetItem(Found)), Range);
    }
    // A range that is not held, an empty text and a text that is no range all give -1.
    EXPECT_EQ(Db.FindRange("010.000.000.000-010.000.001.255"), -1);
    EXPECT_EQ(Db.FindRange(""), -1);
    EXPECT_EQ(Db.FindRange("garbage"), -1);
}

TEST_F(WhoIsDb, DeleteRemovesTheElement) {
    Add("010.000.000.000-010.000.003.255");
    Add("011.000.000.000-011.000.003.255");
    Db.Delete(0);
    EXPECT_EQ(IndexRanges(Db), std::vector<std::string>{"011.000.000.000-011.000.003.255"});
    const TXMLNode Root = Db.Document().FindRoot();
    EXPECT_EQ(Db.Document().CountChildren(Root), 1);
    EXPECT_FALSE(Db.Document().FindPath(Root, {"IP010.000.000.000-010.000.003.255"}));
    // An index past the end throws EListError instead of deleting anything.
    EXPECT_THROW(Db.Delete(5), EListError);
}

TEST_F(WhoIsDb, TextsReadAsLinesAndInfoFoldsDoubleCarriageReturns) {
    Tm_WhoIs* Entry = Add("010.000.000.000-010.000.003.255");
    Db.SetInfo(Entry, "a\r\r\nb\r\r\nc");
    // The stored info has each "\r\r\n" folded to one CRLF and no line end after its last line.
    EXPECT_EQ(Db.Document().ReadText(Entry->Node, "info", ""), "a\r\nb\r\nc");
    // GetInfo ends every line, the last one too, with CRLF.
    EXPECT_EQ(Db.GetInfo(Entry), "a\r\nb\r\nc\r\n");
    Db.SetInfo(Entry, "x\ny\rz\r\n");
    EXPECT_EQ(Db.GetInfo(Entry), "x\r\ny\r\nz\r\n");
    Db.SetIP32(Entry, "010.000.000.001=20261216");
    EXPECT_EQ(Db.GetIP32(Entry), "010.000.000.001=20261216\r\n");
    Db.SetWhois(Entry, "whois.example.net");
    EXPECT_EQ(Db.GetWhois(Entry), "whois.example.net");
    Db.SetUpdated(Entry);
    EXPECT_EQ(Db.GetUpdated(Entry), "20261216");
    Db.SetUnknown(Entry, "a=1");
    EXPECT_EQ(Db.GetUnknown(Entry), "a=1\r\n");
    Db.SetUnknown(Entry, "");
    // An empty unknown text removes its element, as does a null ip32 below.
    EXPECT_FALSE(HasElement(Entry, "unknown"));
    Db.SetIP32(Entry, std::nullopt);
    EXPECT_FALSE(HasElement(Entry, "ip32"));
}

TEST_F(WhoIsDb, TheFoldedReplyFollowsEveryChangeOfTheStoredText) {
    Tm_WhoIs* A = Add("010.000.000.000-010.000.003.255");
    Tm_WhoIs* B = Add("010.000.004.000-010.000.007.255");
    Db.SetInfo(A, "NetName: Alpha\nCountry: JP");
    Db.SetInfo(B, "NetName: Beta");
    const auto FirstLines = [this](const Tm_WhoIs* Entry) {
        // The folded reply keeps each original line next to a lowercased copy.
        const TMappedReply& Reply = Db.MappedInfo(Entry);
        return std::string(Reply.Line(0)) + "|" + std::string(Reply.Mapped(0)) + "|" +
               std::to_string(Reply.LineCount());
    };
    EXPECT_EQ(FirstLines(A), "NetName: Alpha|netname: alpha|2");
    // Asking twice in a row must give the same reply again.
    EXPECT_EQ(FirstLines(A), "NetName: Alpha|netname: alpha|2");
    EXPECT_EQ(FirstLines(B), "NetName: Beta|netname: beta|1");
    Db.SetInfo(B, "NetName: Gamma");
    // After SetInfo the folded reply follows the new text, for the dummy as for real entries.
    EXPECT_EQ(FirstLines(B), "NetName: Gamma|netname: gamma|1");
    Db.SetInfo(nullptr, "NetName: Dummy");
    EXPECT_EQ(FirstLines(nullptr), "NetName: Dummy|netname: dummy|1");
    EXPECT_EQ(Db.MappedInfo(A).FindLine("country:", 0), 1);
    // Folded from the stored text, the lines are still those of GetInfo's text.
    for (const char* Text : {"a\r\r\nb", "x\ny\rz\r\n", "", "\n\n", "a\r", "\r\n\r", "one"}) {
        SCOPED_TRACE(Text);
        Db.SetInfo(A, Text);
        const std::string Info = Db.GetInfo(A);
        // A reply folded from GetInfo's text is the model the entry's folded reply must match line
        // by line.
        const TMappedReply FromInfo(Info);
        const TMappedReply& Memo = Db.MappedInfo(A);
        ASSERT_EQ(Memo.LineCount(), FromInfo.LineCount());
        for (int i = 0; i < Memo.LineCount(); ++i)
            EXPECT_EQ(Memo.Line(i), FromInfo.Line(i)) << i;
    }
}

TEST_F(WhoIsDb, MissingTextsReadEmpty) {
    Tm_WhoIs* Entry = Add("010.000.000.000-010.000.003.255");
    Db.SetInfo(Entry, "");
    // With an empty info and no updated day every getter returns an empty text, history included.
    for (const std::string& Text : {Db.GetInfo(Entry), Db.GetWhois(Entry), Db.GetUpdated(Entry),
                                    Db.GetHistory(Entry), Db.GetIP32(Entry), Db.GetUnknown(Entry)})
        EXPECT_EQ(Text, "");
}

// An entry remembers where its children are: a child removed and made again, or made
// after it was found missing, must be read and written where it now is.
TEST_F(WhoIsDb, ChildrenRemovedAndMadeAgainAreReadWhereTheyAre) {
    Tm_WhoIs* Entry = Add("192.000.002.000-192.000.002.255");
    Tm_WhoIs* Other = Add("198.051.100.000-198.051.100.255");
    // The first read happens while ip32 is missing, so the entry has to find the child made later.
    EXPECT_EQ(Db.GetIP32(Entry), ""); // looked for while missing
    Db.SetIP32(Entry, "192.000.002.001=20260101");
    EXPECT_EQ(Db.GetIP32(Entry), "192.000.002.001=20260101\r\n");
    Db.SetIP32(Entry, std::nullopt); // removed after it was found
    EXPECT_FALSE(HasElement(Entry, "ip32"));
    EXPECT_EQ(Db.GetIP32(Entry), "");
    // This ip32 may take the node freed from Entry, and Entry must not read it as its own.
    Db.SetIP32(Other, "198.051.100.007=20260102"); // may take the freed node's place
    Db.SetIP32(Entry, "192.000.002.002=20260103");
    EXPECT_EQ(Db.GetIP32(Entry), "192.000.002.002=20260103\r\n");
    EXPECT_EQ(Db.GetIP32(Other), "198.051.100.007=20260102\r\n");
    EXPECT_EQ(Db.Document().ReadText(Entry->Node, "ip32", "none"), "192.000.002.002=20260103");
    Db.SetIP32(Entry, "");
    EXPECT_FALSE(HasElement(Entry, "ip32"));
    // Checking with recording on an entry without ip32 makes the element again with today's day
    // and the ",1" mark.
    EXPECT_TRUE(Db.CheckAddress(Entry, "192.000.002.003", true, 0));
    EXPECT_EQ(Db.Document().ReadText(Entry->Node, "ip32", "none"),
              "192.000.002.003=" + Db.DayOf(Run.Clock().Now()) + ",1\r\n");
}

// An entry's parts are found in one walk over its children, in whatever order they stand:
// the first child of a name is the part, and once it is removed the next one is.
TEST_F(WhoIsDb, EachPartIsTheFirstChildOfItsNameWhereverItStands) {
    Tm_WhoIs* Entry = Add("192.000.002.000-192.000.002.255"); // its info is "reply"
    TXMLNode Node = Entry->Node;
    const auto Put = [](TXMLNode Child, const char* Text) {
        Child.append_child(pugi::node_pcdata).set_value(Text);
    };
    // The children now stand as a comment, an ip32, the "reply" info, a second ip32, a second info
    // and a whois.
    Put(Node.prepend_child("ip32"), "192.000.002.001=20261201");
    Node.prepend_child(pugi::node_comment).set_value("note");
    Put(Node.append_child("ip32"), "192.000.002.002=20261203");
    Put(Node.append_child("info"), "second");
    Put(Node.append_child("whois"), "whois.example.net");
    // The whois is the last child, so every other part is passed on the way to it.
    EXPECT_EQ(Db.GetWhois(Entry), "whois.example.net"); // the walk meets every part on the way
    EXPECT_EQ(Db.GetIP32(Entry), "192.000.002.001=20261201\r\n");
    EXPECT_EQ(Db.GetInfo(Entry), "reply\r\n");
    EXPECT_EQ(Db.GetUpdated(Entry), "");
    Db.SetIP32(Entry, std::nullopt);
    // With the first ip32 removed, the remaining ip32 becomes the part.
    EXPECT_EQ(Db.GetIP32(Entry), "192.000.002.002=20261203\r\n");
    Db.SetUpdated(Entry);
    EXPECT_EQ(Db.GetUpdated(Entry), Db.DayOf(Run.Clock().Now()));
}

// The cut-off days are remembered per day of the clock: a run over midnight moves them on.
TEST_F(WhoIsDb, CutOffDaysFollowTheClocksDay) {
    // 0.999 of a day still counts as December 16: 120 days back is August 18 and 180 days back is
    // June 19.
    Run.Today.Set(EncodeDate(2026, 12, 16) + 0.999);
    EXPECT_EQ(Db.DayFromToday(-120), "20260818");
    EXPECT_EQ(Db.DayFromToday(-180), "20260619");
    EXPECT_EQ(Db.DayFromToday(0), "20261216");
    Run.Today.Set(EncodeDate(2026, 12, 17) + 0.001);
    // Just past midnight the cut-off moves one day on, to August 19.
    EXPECT_EQ(Db.DayFromToday(-120), "20260819");
    EXPECT_EQ(Db.DayFromToday(0), "20261217");
    Run.Today.Set(EncodeDate(2026, 12, 16) + 0.5);
    // Going back to December 16 gives the December 16 cut-off again, so the days follow the clock
    // whichever way it moves.
    EXPECT_EQ(Db.DayFromToday(-120), "20260818");
}

TEST_F(WhoIsDb, ModifiedIsSetByRealWritesOnly) {
    using TWrite = std::function<void(Tm_WhoIs_Db&, Tm_WhoIs*)>;
    const std::vector<std::pair<const char*, TWrite>> Writes = {
        {"SetInfo", [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.SetInfo(E, "x"); }},
        {"SetWhois", [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.SetWhois(E, "h"); }},
        {"SetUpdated", [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.SetUpdated(E); }},
        {"SetUnknown", [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.SetUnknown(E, std::nullopt); }},
        {"SetIP32", [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.SetIP32(E, "a=1"); }},
        {"AddHistory",
         [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.AddHistory(E, EncodeDate(2026, 12, 1)); }},
        {"CheckAddress",
         [](Tm_WhoIs_Db& D, Tm_WhoIs* E) { D.CheckAddress(E, "010.000.000.001", true, 0); }},
    };
    TScratchFolder Other;
    // Each write gets its own context and a new cache file in a second scratch folder.
    for (const auto& [Name, Write] : Writes) {
        SCOPED_TRACE(Name);
        TRecordingContext Context;
        Tm_WhoIs_Db Fresh(Context, Other / "new.xdb", {});
        // A write to the dummy must never set Modified.
        Write(Fresh, nullptr); // the dummy
        EXPECT_FALSE(Fresh.Modified());
        Tm_WhoIs* Entry = &Fresh.AddRange("010.000.000.000-010.000.003.255", "r");
        Fresh.Save();
        ASSERT_FALSE(Fresh.Modified());
        // Flagging an entry not from cache and sorting in either order change no stored text, so
        // Modified stays clear.
        Fresh.SetFromCache(Entry, false);
        EXPECT_FALSE(Fresh.Modified());
        Fresh.SortByLevel();
        Fresh.SortByRange();
        EXPECT_FALSE(Fresh.Modified());
        // The same write on a real entry after a save must set Modified.
        Write(Fresh, Entry);
        EXPECT_TRUE(Fresh.Modified());
    }
}

TEST_F(WhoIsDb, DummyHoldsTheLastReplyWithoutRange) {
    Db.SetInfo(nullptr, "no range\r\r\n");
    Db.SetWhois(nullptr, "whois.example.net");
    Db.SetUpdated(nullptr);
    EXPECT_EQ(Db.GetInfo(nullptr), "no range\r\n");
    EXPECT_EQ(Db.GetWhois(nullptr), "whois.example.net");
    // The dummy's updated day is the context's day.
    EXPECT_EQ(Db.GetUpdated(nullptr), "20261216");
    EXPECT_FALSE(Db.GetFromCache(nullptr));
    EXPECT_FALSE(Db.Modified());
    EXPECT_EQ(Db.Count(), 0);
    // Writes to the dummy never create a root in the cache document.
    EXPECT_FALSE(Db.Document().FindRoot()); // nothing of it in the cache document
}

TEST_F(WhoIsDb, HistoryStartsFromUpdatedAndKeepsTheNewest100Days) {
    Tm_WhoIs* Entry = Add("010.000.000.000-010.000.003.255");
    Db.SetUpdated(Entry);
    Db.Save(); // clears Modified (and writes the file)
    // Without a history element the history reads as the updated day.
    EXPECT_EQ(Db.GetHistory(Entry), "20261216");
    // A time later on the updated day adds nothing: no element and no Modified.
    Db.AddHistory(Entry, EncodeDate(2026, 12, 16) + 0.75); // the same day
    EXPECT_FALSE(Db.Modified());
    EXPECT_FALSE(HasElement(Entry, "history"));

    Db.AddHistory(Entry, EncodeDate(2026, 12, 1));
    EXPECT_TRUE(Db.Modified());
    // An older day makes the history element, holding both days in order.
    EXPECT_EQ(Db.GetHistory(Entry), "20261201\r\n20261216\r\n");
    Db.Save();
    Db.AddHistory(Entry, EncodeDate(2026, 12, 1) + 0.5); // a day the history holds
    EXPECT_FALSE(Db.Modified());
    EXPECT_EQ(Db.GetHistory(Entry), "20261201\r\n20261216\r\n");

    std::string Hundred;
    for (int i = 0; i < 100; ++i)
        Hundred += FormatDateTime("YYYYMMDD", EncodeDate(2026, 1, 1) + i) + "\r\n";
    Db.Document().SetText(Entry->Node, Hundred, "history");
    Db.AddHistory(Entry, EncodeDate(2026, 12, 2));
    const std::vector<std::string> Days = TextToLines(Db.GetHistory(Entry));
    ASSERT_EQ(Days.size(), 100u);
    // Adding a day to a full history drops the oldest, so 100 days remain, sorted.
    EXPECT_EQ(Days.front(), "20260102"); // 20260101 went
    EXPECT_EQ(Days.back(), "20261202");
    EXPECT_TRUE(std::is_sorted(Days.begin(), Days.end()));
}

// One step of a CheckAddress sequence on one address.
struct TCheckStep {
    const char* Label;
    TDateTime Today;
    // A zero date means an undated lookup, which counts as today.
    TDateTime Date; // 0: a lookup without date
    bool Record;
    bool Result;
    // The expected ip32 text without its line end; empty when no line should exist.
    const char* Line; // the address's line afterwards; "" for none
};

TEST_F(WhoIsDb, CheckAddressKeepsTheLastDayAndTheLookupOnlyMark) {
    const TDateTime Dec16 = EncodeDate(2026, 12, 16), Dec20 = EncodeDate(2026, 12, 20);
    const TCheckStep Steps[] = {
        {"without recording nothing is written", Dec16, 0, false, true, ""},
        {"undated lookup writes today with the mark", Dec16, 0, true, true,
         "010.000.000.001=20261216,1"},
        {"the same day again changes nothing", Dec16, 0, true, false, "010.000.000.001=20261216,1"},
        {"an older dated sighting drops the mark and keeps the day", Dec16, EncodeDate(2026, 12, 1),
         true, false, "010.000.000.001=20261216"},
        {"a later undated lookup moves the day without the mark", Dec20, 0, true, false,
         "010.000.000.001=20261220"},
        {"checking a newer day without recording leaves the line", Dec20, EncodeDate(2027, 1, 1),
         false, false, "010.000.000.001=20261220"},
    };
    Tm_WhoIs* Entry = Add("010.000.000.000-010.000.003.255");
    for (const TCheckStep& Step : Steps) {
        SCOPED_TRACE(Step.Label);
        Run.Today.Set(Step.Today);
        // The results show true only for a missing line or a day still outside the limit after the
        // check; an older dated sighting keeps the later day but drops the ",1" mark, and an
        // undated lookup on a new day moves the day without adding the mark.
        EXPECT_EQ(Db.CheckAddress(Entry, "010.000.000.001", Step.Record, Step.Date), Step.Result);
        const std::string Lines = Db.GetIP32(Entry);
        EXPECT_EQ(Lines, *Step.Line ? std::string(Step.Line) + "\r\n" : "");
    }
}

TEST_F(WhoIsDb, CheckAddressAgainstThePerAddressLimit) {
    const struct {
        const char* Label;
        const char* Line;
        TDateTime Date;
        bool Result;
        const char* After;
    } Cases[] = {
        {"newer day, still older than 120 days", "010.000.000.001=20250101", EncodeDate(2025, 6, 1),
         true, "010.000.000.001=20250601"},
        {"newer day inside the limit", "010.000.000.001=20250101", EncodeDate(2026, 12, 1), false,
         "010.000.000.001=20261201"},
        {"undated lookup keeps a marked line marked", "010.000.000.001=20250101,1", 0, false,
         "010.000.000.001=20261216,1"},
        {"older sighting on an unmarked line changes nothing", "010.000.000.001=20261201",
         EncodeDate(2026, 11, 1), false, "010.000.000.001=20261201"},
        {"a line of another address is left alone", "010.000.000.002=20261201",
         EncodeDate(2026, 11, 1), true, "010.000.000.002=20261201\r\n010.000.000.001=20261101"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        Tm_WhoIs* Entry = Add("010.000.000.000-010.000.003.255");
        Db.SetIP32(Entry, Case.Line);
        // Saving clears Modified, so the check below alone decides whether Modified is set.
        Db.Save();
        EXPECT_EQ(Db.CheckAddress(Entry, "010.000.000.001", true, Case.Date), Case.Result);
        EXPECT_EQ(Db.GetIP32(Entry), std::string(Case.After) + "\r\n");
        // Modified is set exactly when the check changed the address's line.
        EXPECT_EQ(Db.Modified(), std::string(Case.Line) != Case.After);
    }
}

TEST_F(WhoIsDb, CheckAddressOnTheDummyWritesWithoutModifying) {
    // The dummy's ip32 is written with today and the mark, yet the cache is not marked modified.
    EXPECT_TRUE(Db.CheckAddress(nullptr, "192.000.002.001", true, 0));
    EXPECT_EQ(Db.GetIP32(nullptr), "192.000.002.001=20261216,1\r\n");
    EXPECT_FALSE(Db.CheckAddress(nullptr, "192.000.002.001", true, 0));
    EXPECT_FALSE(Db.Modified());
}

TEST(NormalizeLines, EveryLineEndsInCrLfWhateverItEndedIn) {
    const struct {
        std::string In, Out;
    } Cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\n", "a\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb\r", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb\r\n"},
        {"a\r\r\n", "a\r\n\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.In));
        EXPECT_EQ(NormalizeLines(C.In), C.Out);
    }
}

} // namespace
