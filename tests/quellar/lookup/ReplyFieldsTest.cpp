#include "quellar/lookup/ReplyFields.h"

#include "common/CodePage.h"
#include "common/LibStr.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyText.h"
#include "quellar/lookup/ServerQueue.h"
#include "tests/support/WhoisFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

using namespace quellar;

namespace {

class ParserTest : public ::testing::Test {
protected:
    std::unique_ptr<const TKeyTables> T = BuildKeyTables({});
};

TEST_F(ParserTest, LineOrderComesBeforeRowOrder) {
    // "owner:" is the last row of KeysOrgName, but its line comes first.
    const std::string Reply = "owner: First Owner\r\ndescr: Later Descr\r\n";
    int Row = -2;
    TKeyScan Scan;
    EXPECT_EQ(FindKeyValue(T->KeysOrgName, Reply, Scan, false, &Row), "First Owner");
    EXPECT_EQ(Row, 5);
    EXPECT_EQ(Scan.Line, 1);
    // Within one line the earlier row wins.
    EXPECT_EQ(FindKeyValue(T->KeysOrgName, "x descr: A owner: B", &Row), "A owner: B");
    EXPECT_EQ(Row, 0);
}

TEST_F(ParserTest, EmptyValueEndsTheScan) {
    const std::string Reply = "netname:\nnetname: LATER\n";
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Reply), "");
    EXPECT_FALSE(KeyFound(T->KeysNetName, Reply, false));
}

TEST_F(ParserTest, ValueKeepsCaseAndWidthAsReceived) {
    // Ｎｅｔｎａｍｅ： in full width matches "netname:"; the value stays full width.
    const std::string FullKey = "\x82\x6D\x82\x85\x82\x94\x82\x8E\x82\x81\x82\x8D\x82\x85\x81\x46";
    const std::string FullValue = "\x82\x73\x82\x64\x82\x72\x82\x73"; // ＴＥＳＴ
    EXPECT_EQ(FindKeyValue(T->KeysNetName, FullKey + " " + FullValue + " \r\n"), FullValue);
    // Full-width text before the key folds shorter; the value is still cut after the key.
    const std::string Before = "\x82\x60\x83\x4A"; // Ａカ folds to "a" and a half-width ｶ
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Before + "netname: Value"), "Value");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Before + " (NET-1) x"), Before);
}

TEST_F(ParserTest, KeyNeverStartsInsideADoubleByteCharacter) {
    // 0x88 0x6E is one character whose second byte is "n": "etname:" after it is no key.
    const std::string Line = "\x88\x6E"
                             "etname: X";
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Line), "");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Line + " netname: Y"), "Y");
    // The same through a reply folded once.
    TKeyScan Scan;
    EXPECT_EQ(FindKeyValue(T->KeysNetName, TMappedReply(Line + "\nnetname: Y"), Scan, false), "Y");
    EXPECT_EQ(Scan.Line, 2);
    EXPECT_EQ(TMappedReply(Line).FindLine("netname:", 0), 1);
}

// FindLine answers from its memory of earlier searches and turns keys away by the bytes
// and byte pairs the reply lacks; neither may hide a line that holds the key.
// Plain lines are folded eight bytes at a time: every byte value, at every place of a
// word and in the tail, must fold as MapString folds it.
TEST(MappedReply, FoldsEveryLineAsMapStringDoes) {
    std::mt19937 Random(20261217);
    std::uniform_int_distribution<int> Byte(1, 255); // a NUL would end the reply
    std::uniform_int_distribution<int> Ascii(1, 127);
    for (int Round = 0; Round < 400; ++Round) {
        std::string Text;
        for (int n = Round % 37; n > 0; --n) {
            const int B = Round % 2 == 0 ? Ascii(Random) : Byte(Random);
            if (B != '\r' && B != '\n')
                Text += static_cast<char>(B);
        }
        Text += "\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{\r\n\x80\xC1\xDA";
        const TMappedReply Reply(Text);
        for (int i = 0; i < Reply.LineCount(); ++i)
            ASSERT_EQ(Reply.Mapped(i), MapString(Reply.Line(i))) << "round " << Round;
    }
}

// A reply of plain ASCII is folded whole rather than line by line: its lines must still be
// the cursor's, with every kind of line end, at every place of an eight-byte word.
TEST(MappedReply, SplitsLinesAsTheCursorDoes) {
    std::mt19937 Random(20261218);
    const std::string Pieces[] = {"a",  "B",    " ",        "\r",
                                  "\n", "\r\n", "\x82\xA0", std::string(1, '\0')};
    for (int Round = 0; Round < 600; ++Round) {
        std::string Text;
        // Most rounds plain ASCII; some with a Shift_JIS character or a NUL.
        const std::size_t Kinds = Round % 4 == 0 ? std::size(Pieces) : 6;
        for (int n = static_cast<int>(Random() % 40); n > 0; --n)
            Text += Pieces[Random() % Kinds];
        std::vector<std::string_view> Expected;
        TLineCursor Cursor(Text);
        for (std::string_view Line; Cursor.Next(Line);)
            Expected.push_back(Line);
        const TMappedReply Reply(Text);
        ASSERT_EQ(Reply.LineCount(), static_cast<int>(Expected.size())) << Round;
        for (int i = 0; i < Reply.LineCount(); ++i) {
            ASSERT_EQ(Reply.Line(i), Expected[static_cast<std::size_t>(i)]) << Round;
            ASSERT_EQ(Reply.Mapped(i), MapString(Reply.Line(i))) << Round;
        }
    }
}

// The values a caller's loop of resumed scans gathers, each scan folding line by line.
std::vector<std::string> GatheredByResumedScans(const Tm_Key_List& Table, std::string_view Reply,
                                                int& EndLine) {
    std::vector<std::string> Values;
    TKeyScan Scan;
    for (std::string V = FindKeyValue(Table, Reply, Scan, false); !V.empty();
         V = FindKeyValue(Table, Reply, Scan, true))
        if (std::find(Values.begin(), Values.end(), V) == Values.end())
            Values.push_back(V);
    EndLine = Scan.Line;
    return Values;
}

// Gathering walks a folded reply once; it must give what the resumed scans give, and end
// where they end, for every table on every real reply.
TEST_F(ParserTest, GatheringInOneWalkEqualsResumedScans) {
    const Tm_Key_List* Tables[] = {&T->KeysEmail,   &T->KeysNetName,  &T->KeysOrgName,
                                   &T->KeysCountry, &T->KeysContact,  &T->KeysReferral,
                                   &T->KeysRange,   &T->KeysProvider, &T->KeysNoData};
    std::vector<std::string> Replies = {"", "\n", "e-mail: a\ne-mail: a\ne-mail: b\n",
                                        "e-mail: a\n[Abuse]\ne-mail: b\n"};
    for (const auto& File :
         std::filesystem::directory_iterator(std::string(FIXTURES_DIR) + "/whois"))
        Replies.push_back(ReadWhoisFixture(File.path().filename().string()));
    for (const std::string& Reply : Replies)
        for (const Tm_Key_List* Table : Tables) {
            int ExpectedEnd = 0;
            const std::vector<std::string> Expected =
                GatheredByResumedScans(*Table, Reply, ExpectedEnd);
            TKeyScan Scan;
            EXPECT_EQ(CollectKeyValues(*Table, TMappedReply(Reply), Scan), Expected)
                << Reply.substr(0, 80);
            EXPECT_EQ(Scan.Line, ExpectedEnd) << Reply.substr(0, 80);
        }
}

// More keys than the reply's table of remembered searches has places for.
TEST(MappedReply, ManyKeysAreEachFoundAgain) {
    std::string Text;
    for (int i = 0; i < 300; i += 2)
        Text += "key" + std::to_string(i) + ": x\n";
    const TMappedReply Reply(Text);
    for (int Pass = 0; Pass < 2; ++Pass)
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const std::string Key = "key" + std::to_string(i) + ":";
            EXPECT_EQ(Reply.FindLine(Key, 0), i % 2 == 0 ? i / 2 : Reply.LineCount());
            EXPECT_EQ(Reply.FindLine(Key, i / 2 + 1), Reply.LineCount());
        }
}

TEST(MappedReply, FindLineAgreesWithASearchOfEveryLine) {
    std::mt19937 Random(20261216);
    const std::string Alphabet[] = {"a", "b",        "N",        ":",    " ",
                                    "-", "\x82\xA0", "\x88\x6E", "\r\n", "\n"};
    const auto Pick = [&Random](std::size_t Size) {
        return std::uniform_int_distribution<std::size_t>(0, Size - 1)(Random);
    };
    for (int Round = 0; Round < 300; ++Round) {
        std::string Text;
        for (std::size_t n = 1 + Pick(80); n > 0; --n)
            Text += Alphabet[Pick(std::size(Alphabet))];
        const TMappedReply Reply(Text);
        std::vector<std::string> Keys;
        for (int k = 0; k < 20; ++k) {
            std::string Key;
            // Line breaks too: a key that holds one is on no line.
            for (std::size_t n = 1 + Pick(4); n > 0; --n)
                Key += Alphabet[Pick(std::size(Alphabet))];
            Keys.push_back(MapString(Key));
        }
        for (int Step = 0; Step < 60; ++Step) {
            const std::string& Key = Keys[Pick(Keys.size())];
            const int First =
                static_cast<int>(Pick(static_cast<std::size_t>(Reply.LineCount()) + 1));
            int Expected = First;
            while (Expected < Reply.LineCount() &&
                   FindKey(Reply.Mapped(Expected), Key) == std::string_view::npos)
                ++Expected;
            // Half the keys come in a copy at one place on the stack: one address holds
            // many keys in turn, and the reply must not take one for another.
            const std::string Copy = Key;
            const std::string& Asked = Step % 2 == 0 ? Key : Copy;
            ASSERT_EQ(Reply.FindLine(Asked, First), Expected)
                << "round " << Round << " key [" << Key << "] from " << First;
        }
    }
}

TEST_F(ParserTest, IpValueNeedsAnAddressOrRange) {
    const struct {
        const char* Reply;
        const char* Expected;
    } Cases[] = {
        {"No match found for 192.0.2.1", "192.0.2.1"},
        {"No match found for n + 192.0.2.1", ""},                  // first word is "n"
        {"No match found for 192.0.2.1.", "192.0.2.1."},           // a trailing dot reads
        {"No match found for example.net.\nReserved: 10/8\n", ""}, // 10/8 needs forcing
        {"No match found for foo\nMulticast:   224.0.0.0/4 more", "224.0.0.0/4"},
        {"UNALLOCATED RESOURCE: 192.0.2.0 - 192.0.2.255", "192.0.2.0"}, // first word only
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Reply);
        EXPECT_EQ(FindKeyValue(T->KeysNoData, Case.Reply), Case.Expected);
    }
}

TEST_F(ParserTest, FailedIpRowGoesOnWithTheNextRowsAndLines) {
    // The "$ip$" row fails on its line; the next line holds an empty-value marker.
    const std::string Reply = "No match found for example.com\nALLOCATED UNSPECIFIED here\n";
    int Row = -1;
    TKeyScan Scan;
    EXPECT_EQ(FindKeyValue(T->KeysNoData, Reply, Scan, false, &Row), "here");
    EXPECT_EQ(Row, 0);
    EXPECT_EQ(Scan.Line, 2);
}

TEST_F(ParserTest, EmailLosesOneFinalFullStop) {
    const struct {
        const char* Line;
        const char* Expected;
    } Cases[] = {
        {"abuse-mailbox: a@example.net.", "a@example.net"},
        {"abuse-mailbox: a@example.net..", "a@example.net."},
        {"Abuse reports should be addressed to b@example.org .", "b@example.org "},
        {"OrgAbuseEmail:  c@example.com", "c@example.com"},
        {"[Abuse]   ", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(FindKeyValue(T->KeysEmail, Case.Line), Case.Expected);
    }
}

TEST_F(ParserTest, NetAndOrgFromTheOneLineLayout) {
    const std::string Line =
        "  Example Holder, Inc.   EXAMPLE-NET (NET-192-0-2-0-1) 192.0.2.0 - 192.0.2.255";
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Line), "EXAMPLE-NET");
    EXPECT_EQ(FindKeyValue(T->KeysOrgName, Line), "Example Holder, Inc.");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "LONE(NET-1)"), "LONE");
    EXPECT_EQ(FindKeyValue(T->KeysOrgName, "LONE (NET-1)"), "");
}

// ARIN's "Parent:" line holds a handle in parentheses too, but after an attribute label:
// the one-line rows pass it over and the scan goes on to the holder's own lines.
TEST_F(ParserTest, AnAttributeLineIsNotTheOneLineLayout) {
    const struct {
        const char* Reply;
        const char* Net;
        const char* Org;
        int Score; // from an ARIN server that no other configured server is named by
    } Cases[] = {
        {"NetName:        GOOGLE\nParent:         NET74 (NET-74-0-0-0-0)\n"
         "OrgName:        Google LLC\n",
         "GOOGLE", "Google LLC", 998},
        {"Parent:         NET74 (NET-74-0-0-0-0)\n", "", "", 1001},
        {"  parent:  AT-88-Z (NET-13-32-0-0-1)\nComment: x (NET-1)\n", "", "", 1001},
        {"Parent: NET74 (NET-74-0-0-0-0)\nHolder Inc. HOLDER-NET (NET-1) 192.0.2.0 - "
         "192.0.2.255\n",
         "HOLDER-NET", "Holder Inc.", 998},
    };
    Tm_Server_List Servers;
    AddServer(Servers, "whois.arin.net", 0);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Reply);
        EXPECT_EQ(FindKeyValue(T->KeysNetName, Case.Reply), Case.Net);
        EXPECT_EQ(FindKeyValue(T->KeysOrgName, Case.Reply), Case.Org);
        EXPECT_EQ(FindKeyValue(T->KeysNetName, TMappedReply(Case.Reply)), Case.Net);
        EXPECT_EQ(FindKeyValue(T->KeysOrgName, TMappedReply(Case.Reply)), Case.Org);
        EXPECT_EQ(ScoreReply(*T, Case.Reply, Servers, "whois.arin.net", 1000), Case.Score);
    }
}

TEST_F(ParserTest, ValuePrefixRowsCompareFolded) {
    EXPECT_TRUE(KeyFound(T->KeysReserved, "NetName: Reserved-Example", false));
    EXPECT_TRUE(KeyFound(T->KeysReserved,
                         "netname: \x82\x6C\x82\x62\x82\x60\x82\x72\x82\x73"
                         "-NET",
                         false)); // ＭＣＡＳＴ-NET
    EXPECT_FALSE(KeyFound(T->KeysReserved, "netname: EXAMPLE-RESERVED-", false));
    EXPECT_TRUE(
        KeyFound(T->KeysProvider, "OrgName:    Internet Assigned Numbers Authority (IANA)", false));
}

// Lines whose folding keeps their size (ASCII, kanji) and lines it shortens (full-width
// letters, most kana) must judge a value prefix alike.
TEST(ParserPrefix, ValuePrefixOfLinesFoldingToAnySize) {
    Tm_Key_List Table;
    AddKey(Table, "netname:", Sjis("ガス"), ""); // folded to half-width kana
    AddKey(Table, "descr:", Sjis("日本"), "");
    const struct {
        const char* Line;
        bool Found;
    } Cases[] = {
        {"netname: ガス-NET", true}, {"NETNAME:   ガス   ", true}, {"netname: ｶﾞｽ", true},
        {"netname: ガラス", false},  {"Ａ netname: ガス", true},   {"netname: Ａガス", false},
        {"descr: 日本語", true}, // keeps its size
        {"DESCR:  日本 ", true},     {"descr: 本日", false},       {"Ａ descr: 日本", true},
        {"descr: x日本", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        const std::string Line = Sjis(Case.Line);
        EXPECT_EQ(KeyFound(Table, std::string_view(Line), false), Case.Found);
        EXPECT_EQ(KeyFound(Table, TMappedReply(Line), false), Case.Found);
    }
}

TEST_F(ParserTest, ResumedScansWalkEveryMatchingLine) {
    const std::string Reply = "e-mail: a@x\nfoo\ne-mail: b@x\nabuse-mailbox: a@x\n";
    const Tm_Key_List& E = T->KeysEmail;
    TKeyScan Scan;
    EXPECT_EQ(FindKeyValue(E, Reply, Scan, false), "a@x");
    EXPECT_EQ(Scan.Line, 1);
    EXPECT_EQ(FindKeyValue(E, Reply, Scan, true), "b@x");
    EXPECT_EQ(Scan.Line, 3);
    EXPECT_EQ(FindKeyValue(E, Reply, Scan, true), "a@x");
    EXPECT_EQ(FindKeyValue(E, Reply, Scan, true), "");
    EXPECT_EQ(Scan.Line, 4);
    EXPECT_EQ(FindKeyValue(E, Reply, Scan, true), ""); // past the end stays empty
    // A scan without resume starts over.
    EXPECT_EQ(FindKeyValue(E, Reply, Scan, false), "a@x");
    EXPECT_EQ(Scan.Line, 1);
    // A new place resumes at the first line.
    TKeyScan Fresh;
    EXPECT_EQ(FindKeyValue(E, Reply, Fresh, true), "a@x");
    EXPECT_EQ(Fresh.Line, 1);

    const std::vector<std::string> All = CollectKeyValues(E, Reply);
    EXPECT_EQ(All, (std::vector<std::string>{"a@x", "b@x"}));
}

TEST_F(ParserTest, InterleavedScansThroughOnePlaceLoseIt) {
    const std::string A = "e-mail: a1\ne-mail: a2\ne-mail: a3\n";
    const std::string B = "e-mail: b1\n";
    TKeyScan Scan;
    EXPECT_EQ(FindKeyValue(T->KeysEmail, A, Scan, false), "a1");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, A, Scan, true), "a2");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, B, Scan, false), "b1"); // resets the place to 1
    EXPECT_EQ(FindKeyValue(T->KeysEmail, A, Scan, true), "a2");
}

TEST_F(ParserTest, ScansOfOneTableWithPlacesOfTheirOwnInterleave) {
    const std::string A = "e-mail: a1\ne-mail: a2\ne-mail: a3\n";
    const std::string B = "x\ne-mail: b1\ne-mail: b2\n";
    TKeyScan ScanA, ScanB;
    EXPECT_EQ(FindKeyValue(T->KeysEmail, A, ScanA, false), "a1");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, B, ScanB, false), "b1");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, A, ScanA, true), "a2");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, B, ScanB, true), "b2");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, A, ScanA, true), "a3");
    EXPECT_EQ(ScanA.Line, 3);
    EXPECT_EQ(ScanB.Line, 3);
    // A scan without a place of its own leaves the others alone.
    EXPECT_EQ(FindKeyValue(T->KeysEmail, B), "b1");
    EXPECT_EQ(FindKeyValue(T->KeysEmail, B, ScanB, true), "");
}

TEST_F(ParserTest, CollectionStopsAtTheFirstEmptyValue) {
    const std::string Reply = "e-mail: a@x\n[Abuse]\ne-mail: c@x\n";
    EXPECT_EQ(CollectKeyValues(T->KeysEmail, Reply), (std::vector<std::string>{"a@x"}));
}

TEST_F(ParserTest, KeyFoundWithPairsOnly) {
    Tm_Key_List Table;
    AddKey(Table, "netname:", "", "");
    AddKey(Table, "netname:", "RESERVED-", "");
    AddKey(Table, "", "x", "");
    EXPECT_TRUE(KeyFound(Table, "netname: other", false));
    EXPECT_FALSE(KeyFound(Table, "netname: other", true));
    const std::string Reply = "netname:\nnetname: RESERVED-1\n";
    EXPECT_FALSE(KeyFound(Table, Reply, false));
    EXPECT_TRUE(KeyFound(Table, Reply, true));
    EXPECT_EQ(Table.Count(), 3); // the pairs went to a table of their own
}

TEST_F(ParserTest, KeyStartsWithMatchesFoldedPrefixesAndSkipsEmptyKeys) {
    Tm_Key_List Table;
    AddKey(Table, "EXAMPLE-", "", "");
    AddKey(Table, "", "", "");
    AddKey(Table, "TEST", "", "");
    int Row = -2;
    EXPECT_TRUE(KeyStartsWith(Table, "example-net", &Row));
    EXPECT_EQ(Row, 0);
    EXPECT_TRUE(KeyStartsWith(Table, "\x82\x73\x82\x64\x82\x72\x82\x73-NET", &Row)); // ＴＥＳＴ
    EXPECT_EQ(Row, 2);
    EXPECT_FALSE(KeyStartsWith(Table, "MY-TEST", &Row));
    EXPECT_EQ(Row, 2);
    EXPECT_FALSE(KeyStartsWith(Table, "", &Row));
}

TEST_F(ParserTest, AListedRangeMatchesOnlyInTheCanonicalFormOfItsRow) {
    Tm_Key_List Table;
    AddKeyRows(Table, {"\"192.0.2.0/24\"", "\"198.51.100.0 - 198.51.100.255\"", "\"203.0.113.9\"",
                       "\"10/8\""});
    EXPECT_TRUE(RangeListed(Table, "192.000.002.000-192.000.002.255"));
    EXPECT_TRUE(RangeListed(Table, "198.051.100.000-198.051.100.255"));
    EXPECT_TRUE(RangeListed(Table, "203.000.113.009-"));
    EXPECT_FALSE(RangeListed(Table, "203.000.113.009-203.000.113.009"));
    EXPECT_FALSE(RangeListed(Table, "010.000.000.000-010.255.255.255")); // not forced
    EXPECT_FALSE(RangeListed(Table, "192.0.2.0-192.0.2.255"));
}

TEST_F(ParserTest, AKeyedLineGivesTheRangeAfterItsKey) {
    const struct {
        const char* Line;
        const char* Expected;
    } Cases[] = {
        {"inetnum:        192.0.2.0 - 192.0.2.255", "192.0.2.0-192.0.2.255"},
        {"NetRange:   198.51.100.0 - 198.51.100.255 ", "198.51.100.0-198.51.100.255"},
        {"a. [Network Number]             202.218.223.128/25", "202.218.223.128/25"},
        {"HOLDER NAME (NET-12-0-0-0-1) 12.0.0.0 - 12.255.255.255", "12.0.0.0-12.255.255.255"},
        {"HOLDER NAME (NET-12-0-0-0-1)", "12-0-0-0-1)"}, // no blank: nothing skipped
        {"inetnum:", ""},
        {"netname: EXAMPLE", ""},
        {"INETNUM: \x82\x50\x82\x4F.0.0.0/8", "10.0.0.0/8"}, // full-width digits fold
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(RangeFromKeyedLine(T->KeysRange, Case.Line), Case.Expected);
    }
}

TEST_F(ParserTest, ABareLineGivesARangeOnlyWhenItIsNothingElse) {
    EXPECT_EQ(RangeFromBareLine("  192.0.2.0 - 192.0.2.255 "), "192.0.2.0-192.0.2.255");
    EXPECT_EQ(RangeFromBareLine("192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(RangeFromBareLine("\x82\x50\x82\x4F.0.0.0/8"), "10.0.0.0/8");
    EXPECT_EQ(RangeFromBareLine("10/8"), "");
    EXPECT_EQ(RangeFromBareLine("route: 192.0.2.0/24"), "");
}

TEST_F(ParserTest, ExtractedRangesPreferKeyedLinesAndListEachRangeOnce) {
    const struct {
        const char* Name;
        const char* Reply;
        const char* Expected;
    } Cases[] = {
        {"same range in two forms", "inetnum: 192.0.2.0 - 192.0.2.255\ninetnum: 192.0.2.0/24\n",
         "192.000.002.000-192.000.002.255\r\n"},
        {"keyed lines win over bare ones", "198.51.100.0/24\ninetnum: 192.0.2.0/24\n",
         "192.000.002.000-192.000.002.255\r\n"},
        {"bare lines when no key", "text\n198.51.100.0/24\n  203.0.113.0 - 203.0.113.7\n",
         "198.051.100.000-198.051.100.255\r\n203.000.113.000-203.000.113.007\r\n"},
        {"single address", "192.0.2.1\n", "192.000.002.001-\r\n"},
        {"abbreviated block is forced", "inetnum: 200.57.128/19\n",
         "200.057.128.000-200.057.159.255\r\n"},
        {"malformed dropped", "inetnum: 192.0.2.0 - x\ninetnum: 1.2.3.4 - 1.2.3.5\n",
         "001.002.003.004-001.002.003.005\r\n"},
        {"none", "netname: X\n", ""},
        {"IPv6 blocks are no ranges", "inetnum: 2001:db8::/32\ninet6num: 2001:db8::/48\n", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ExtractRanges(T->KeysRange, Case.Reply), Case.Expected);
    }
}

} // namespace
