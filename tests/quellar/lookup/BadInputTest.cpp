// Replies that are broken, odd or huge: the scanners and converters must neither crash nor
// read past the end, and must give the value the rules give.
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ServerQueue.h"
#include "quellar/lookup/jconvert.h"

#include <gtest/gtest.h>
#include <string>

using namespace quellar;

namespace {

using namespace std::string_literals;

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddServer(List, "whois.arin.net", 0);
        AddServer(List, "whois.ripe.net", 1);
    }
    std::unique_ptr<const TKeyTables> T = BuildKeyTables({});
    Tm_Server_List List;
};

TEST_F(BadInputTest, NulEndsTheReply) {
    const std::string Reply = "netname: A\0B\nnetname: C\ncountry: X\n"s;
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Reply), "A");
    EXPECT_EQ(FindKeyValue(T->KeysCountry, Reply), "");
    EXPECT_EQ(ExtractRanges(T->KeysRange, "inetnum: 192.0.2.0/24\0\ninetnum: 10.0.0.0/8"s),
              "192.000.002.000-192.000.002.255\r\n");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "\0netname: A"s), "");
    EXPECT_EQ(ScoreReply(*T, "\0netname: A"s, List, "whois.arin.net", 1000), 1001);
}

TEST_F(BadInputTest, RepliesWithAnyLineEndsGiveTheSameValues) {
    const struct {
        const char* Name;
        std::string Reply;
    } Cases[] = {
        {"CR only", "netname: N\rdescr: D\re-mail: a@x\re-mail: b@x\r"},
        {"LF only", "netname: N\ndescr: D\ne-mail: a@x\ne-mail: b@x\n"},
        {"CR LF", "netname: N\r\ndescr: D\r\ne-mail: a@x\r\ne-mail: b@x\r\n"},
        {"mixed and no final break", "netname: N\r\rdescr: D\n\ne-mail: a@x\r\ne-mail: b@x"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(FindKeyValue(T->KeysNetName, Case.Reply), "N");
        EXPECT_EQ(FindKeyValue(T->KeysOrgName, Case.Reply), "D");
        EXPECT_EQ(CollectKeyValues(T->KeysEmail, Case.Reply),
                  (std::vector<std::string>{"a@x", "b@x"}));
    }
    // CR CR LF from a server that sent CR LF is two breaks.
    TKeyScan Scan;
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "x\r\r\nnetname: N"s, Scan, false), "N");
    EXPECT_EQ(Scan.Line, 3);
}

TEST_F(BadInputTest, LoneLeadByteAtTheEnd) {
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "netname: X\x82"), "X\x82");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "netname:\x82"), "\x82");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "descr \x82"), "");
    // A lead byte takes the next byte with it, even "(".
    EXPECT_EQ(FindKeyValue(T->KeysOrgName, "A \x82(NET-"), "");
    // The lenient prefix reading drops the lone lead byte.
    EXPECT_EQ(ExtractRanges(T->KeysRange, "inetnum: 10.0.0.0/8\x82"),
              "010.000.000.000-010.255.255.255\r\n");
    EXPECT_EQ(RangeFromBareLine("\x82"), "");
    EXPECT_FALSE(KeyStartsWith(T->KeysNetName, "\x82"));
    EXPECT_EQ(JisToSjis("abc\x82"), "abc\x82");
    EXPECT_EQ(EucTextToSjis("abc\xC6"), "abc\xC6");
    // A lead byte right before the line break takes it as its second byte only in
    // folding, never in the split.
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "x\x82\nnetname: Y"), "Y");
}

TEST_F(BadInputTest, InvalidShiftJis) {
    const std::string Reply = "netname: \x85\x40\xFD\xFE\x80\xA0 end\n\xFF\xFF netname: Z";
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Reply), "\x85\x40\xFD\xFE\x80\xA0 end");
    EXPECT_EQ(JisToSjis(Reply), Reply); // 0xFF: binary
    EXPECT_EQ(ScoreReply(*T, Reply, List, "whois.ripe.net", 1000), 999);
}

TEST_F(BadInputTest, TruncatedEscapeSequences) {
    for (const std::string& Text : {"\x1B"s, "\x1B$"s, "a\x1B$B"s, "a\x1B$B\x46"s,
                                    "a\x1B$B\x46\x7C\x1B("s, "\x1B\x1B\x1B"s}) {
        SCOPED_TRACE(Text);
        // Escape bytes are dropped, pairs never grow: the output is never longer.
        EXPECT_LE(JisToSjis(Text).size(), Text.size());
        EXPECT_LE(JisTextToSjis(Text).size(), Text.size());
    }
    EXPECT_EQ(JisTextToSjis("a\x1B$B\x46"s), "a\x46");
    EXPECT_EQ(JisTextToSjis("a\x1B$B\x46\x7C\x1B("s), "a\x93\xFA");
}

// Five megabytes of ARIN-like records: every scan stays linear.
TEST_F(BadInputTest, FiveMegabyteReply) {
    std::string Reply;
    const std::string Record = "NetRange:       10.0.0.0 - 10.0.0.255\n"
                               "NetName:        BIG\n"
                               "OrgAbuseEmail:  abuse@example.net\n"
                               "Comment:        padding padding padding padding padding\n";
    while (Reply.size() < 5u * 1024 * 1024)
        Reply += Record;
    const int Records = static_cast<int>(Reply.size() / Record.size());

    EXPECT_EQ(FindKeyValue(T->KeysNetName, Reply), "BIG");
    TKeyScan CountryScan, EmailScan;
    EXPECT_EQ(FindKeyValue(T->KeysCountry, Reply, CountryScan, false), "");
    EXPECT_EQ(CountryScan.Line, Records * 4);
    EXPECT_EQ(CollectKeyValues(T->KeysEmail, Reply, EmailScan),
              (std::vector<std::string>{"abuse@example.net"}));
    EXPECT_EQ(EmailScan.Line, Records * 4);
    EXPECT_EQ(ExtractRanges(T->KeysRange, Reply), "010.000.000.000-010.000.000.255\r\n");
    EXPECT_EQ(ScoreReply(*T, Reply, List, "whois.arin.net", 1000), 999); // a name only
    EXPECT_FALSE(HasNoDataMarker(*T, Reply));
    EXPECT_EQ(JisToSjis(Reply), Reply);

    // Many distinct ranges: the duplicate check must not rescan the result.
    std::string Ranges;
    for (int i = 0; Ranges.size() < 5u * 1024 * 1024; ++i)
        Ranges += "inetnum: 10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) +
                  ".0/24\n";
    const std::string Out = ExtractRanges(T->KeysRange, Ranges);
    EXPECT_EQ(Out.size(), 65536u * 33);
}

TEST_F(BadInputTest, OneMegabyteLine) {
    const std::string Long(1024 * 1024, 'A');
    EXPECT_EQ(FindKeyValue(T->KeysNetName, "netname: " + Long), Long);
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Long + " netname: X"), "X");
    // Full-width text folds shorter: the value is cut at the right byte all the same.
    std::string Wide;
    for (int i = 0; i < 512 * 1024; ++i)
        Wide += "\x82\x60"; // Ａ
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Wide + " netname: X"), "X");
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Wide + " (NET-1)"), Wide);
    EXPECT_EQ(ExtractRanges(T->KeysRange, Long), "");
    EXPECT_EQ(RangeFromBareLine(Long), "");
    EXPECT_EQ(ScoreReply(*T, Wide, List, "whois.arin.net", 1000), 1001);
    EXPECT_EQ(JisToSjis(Wide), Wide);
}

} // namespace
