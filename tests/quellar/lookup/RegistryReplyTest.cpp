// Real registry replies read through the key tables. Every expected value was taken from
// the reply text by hand, following the tables' rules.
#include "common/CodePage.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ServerQueue.h"
#include "quellar/lookup/jconvert.h"
#include "tests/support/WhoisFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quellar;

namespace {

// How each fixture file is stored on disk; ReplyOf picks the conversion from it so that every
// reader sees Shift_JIS text.
enum class TEncoding { Ascii, Utf8, Jis };

// One real reply and what each reader should give on it. The three parameterised tests read every
// field, and Host only matters to ScoreReply.
struct TReplyCase {
    const char* File;
    TEncoding Encoding;
    const char* Host; // the server that sent it
    const char* NetName;
    // The test passes it through Sjis before comparing, because the reply it is read from has been
    // brought to Shift_JIS.
    const char* OrgName; // UTF-8 in the source
    const char* Country;
    std::vector<std::string> Emails;
    // The exact ExtractRanges text. Each range is written as zero-padded dotted quads joined by
    // '-' and ends with "\r\n", and a reply with several ranges gives them one after another.
    const char* Ranges;
    // Judged on the whole reply, so it can be true while NoData stays false, as the "ALLOCATED
    // UNSPECIFIED" case shows.
    bool NoDataMarker; // HasNoDataMarker
    bool NoData;       // KeyFound on KeysNoData
    bool Provider;
    bool Reserved;
    // Host names of the servers CollectReferrals returns, in the order it returns them. The count
    // it returns must equal this vector's size.
    std::vector<std::string> Referrals;
    // Compared with ScoreReply given Host and 1000, so it is the number that call returns for this
    // reply.
    int Score;
};

// The servers registered in every test's SetUp. Referral expectations name only hosts from this
// list.
const char* const Configured[] = {"whois.arin.net",   "whois.apnic.net",   "whois.ripe.net",
                                  "whois.lacnic.net", "whois.afrinic.net", "whois.nic.ad.jp"};

// Each entry runs all three parameterised tests. Test names come from File, so two files must not
// differ only in characters that become '_'.
const TReplyCase Cases[] = {
    // ARIN's "Parent: NET74 (NET-...)" line, before "OrgName:", is an attribute line and
    // not the one-line layout that the "(NET-" rows read.
    {"arin-74.125.225.229-ipwhois.txt",
     TEncoding::Ascii,
     "whois.arin.net",
     "GOOGLE",
     "Google Inc.",
     "US",
     {"arin-contact@google.com"},
     "074.125.000.000-074.125.255.255\r\n",
     false,
     false,
     false,
     false,
     {},
     997},
    {"arin-104.112.180.175-2019-seclab5.txt",
     TEncoding::Ascii,
     "whois.arin.net",
     "AKAMAI",
     "Akamai Technologies, Inc.",
     "US",
     {"abuse@akamai.com"},
     "104.064.000.000-104.127.255.255\r\n",
     false,
     false,
     false,
     false,
     {},
     997},
    {"arin-144.134.121.81-referral-apnic-weppos.txt",
     TEncoding::Ascii,
     "whois.arin.net",
     "APNIC-ERX-144-130-0-0",
     "Asia Pacific Network Information Centre",
     "AU",
     {"search-apnic-not-arin@apnic.net"},
     "144.130.000.000-144.140.255.255\r\n",
     false,
     false,
     true,
     false,
     {"whois.apnic.net"},
     999},
    {"arin-12.100.128.1-oneline-list-webtracker.txt",
     TEncoding::Ascii,
     "whois.arin.net",
     "ATT",
     "AT&T Services, Inc.",
     "",
     {},
     "012.000.000.000-012.255.255.255\r\n012.100.128.000-012.100.131.255\r\n",
     false,
     false,
     false,
     false,
     {},
     998},
    {"ripe-62.239.237.1-ipwhois.txt",
     TEncoding::Ascii,
     "whois.ripe.net",
     "BT-CORPORATE",
     "UDC",
     "GB",
     {"protect@bt.com"},
     "062.239.237.000-062.239.237.255\r\n",
     false,
     false,
     false,
     false,
     {},
     997},
    // "status: ALLOCATED UNSPECIFIED" ends its line: a marker, but no KeyFound value.
    {"ripe-10.0.2.15-private-nonripe-allocated-unspecified-ru-hw.txt",
     TEncoding::Ascii,
     "whois.ripe.net",
     "NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK",
     "IPv4 address block not managed by the RIPE NCC",
     "EU # Country is really world wide",
     {},
     "006.000.000.000-013.115.255.255\r\n",
     true,
     false,
     false,
     false,
     {},
     997},
    {"ripe-accessdenied-201-maltrail77.txt",
     TEncoding::Ascii,
     "whois.ripe.net",
     "",
     "",
     "",
     {},
     "",
     true,
     false,
     false,
     false,
     {},
     1001},
    {"apnic-220.212.128.1-jp-jpnic-mirror-webtracker.txt",
     TEncoding::Ascii,
     "whois.apnic.net",
     "JPNIC-NET-JP",
     "Japan Network Information Center",
     "JP",
     {"hostmaster@nic.ad.jp"},
     "220.208.000.000-220.223.255.255\r\n220.212.000.000-220.212.255.255\r\n",
     false,
     false,
     false,
     false,
     {"whois.nic.ad.jp"},
     998},
    {"apnic-36.90.184.82-id-seclab5.txt",
     TEncoding::Ascii,
     "whois.apnic.net",
     "TELKOMNET",
     "PT Telekomunikasi Indonesia",
     "ID",
     {"abuse@telkom.co.id", "peering@telin.co.id", "djimie@telkom.co.id",
      "febrian.setiadi@telkom.co.id"},
     "036.064.000.000-036.095.255.255\r\n",
     false,
     false,
     false,
     false,
     {},
     997},
    // The KRNIC remark names whois.krnic.net without any referral marker.
    {"apnic-210.107.73.73-kr-ipwhois.txt",
     TEncoding::Ascii,
     "whois.apnic.net",
     "BORANET-NET-210-107",
     "DACOM Corp.",
     "KR",
     {"hostmaster@nic.or.kr", "ipadm@nic.bora.net", "abuse@bora.net", "security@bora.net"},
     "210.107.000.000-210.107.127.255\r\n210.106.224.000-210.107.127.255\r\n",
     false,
     false,
     false,
     false,
     {},
     997},
    {"lacnic-200.57.141.161-ipwhois.txt",
     TEncoding::Ascii,
     "whois.lacnic.net",
     "MX-TSCV6-LACNIC",
     "Triara.com, S.A. de C.V.",
     "MX",
     {"operacion.redes@TRIARA.COM"},
     "200.057.128.000-200.057.159.255\r\n",
     false,
     false,
     false,
     false,
     {},
     997},
    {"jpnic-218.43.43.43-ja-RECONSTRUCTED-iso2022jp.txt",
     TEncoding::Jis,
     "whois.nic.ad.jp",
     "OCN",
     "オープンコンピュータネットワーク",
     "JP",
     {},
     "218.043.000.000-218.043.127.255\r\n",
     false,
     false,
     false,
     false,
     {},
     996},
    {"jpnic-1.0.16.0-ja-ABRIDGED-vitest.txt",
     TEncoding::Utf8,
     "whois.nic.ad.jp",
     "I2TS-MTK-NET",
     "株式会社イーツ",
     "JP",
     {},
     "001.000.016.000-001.000.016.255\r\n",
     false,
     false,
     false,
     false,
     {},
     996},
    // "o. [Abuse]" with no address ends the e-mail collection.
    {"jpnic-202.218.223.232-en-seccamp-blog.txt",
     TEncoding::Ascii,
     "whois.nic.ad.jp",
     "IMPRESSGROUP",
     "Impress Holdings, Inc.",
     "JP",
     {},
     "202.218.223.128-202.218.223.255\r\n",
     false,
     false,
     false,
     false,
     {},
     996},
    {"jpnic-43.0.0.1-en-nomatch-weppos-pr615.txt",
     TEncoding::Ascii,
     "whois.nic.ad.jp",
     "",
     "",
     "JP",
     {},
     "",
     true,
     false,
     false,
     false,
     {},
     998},
    {"jpnic-nodata-ja-ABRIDGED-vitest.txt",
     TEncoding::Utf8,
     "whois.nic.ad.jp",
     "",
     "",
     "",
     {},
     "",
     true,
     false,
     false,
     false,
     {},
     1001},
    // Labels without the "a. " letters are not read by the tables; only "[Abuse]" is.
    {"jpnic-27.80.0.0-ja-noletters-excerpt-whoisclientnet.txt",
     TEncoding::Utf8,
     "whois.nic.ad.jp",
     "",
     "",
     "",
     {"abuse@dion.ne.jp"},
     "",
     false,
     false,
     false,
     false,
     {},
     1001},
};

// The reply as the parser sees it: Shift_JIS.
std::string ReplyOf(const TReplyCase& Case) {
    const std::string Bytes = ReadWhoisFixture(Case.File);
    // Utf8 files go through Sjis and Jis files through JisToSjis. Ascii falls to the default and
    // is passed on as read.
    switch (Case.Encoding) {
    case TEncoding::Utf8:
        return Sjis(Bytes);
    case TEncoding::Jis:
        return JisToSjis(Bytes);
    default:
        return Bytes;
    }
}

// gtest builds a fresh fixture for each case, so T and Servers are never shared between runs.
class RegistryReplyTest : public ::testing::TestWithParam<TReplyCase> {
protected:
    void SetUp() override {
        // Each host's place in Configured is passed as its third argument.
        for (int i = 0; i < static_cast<int>(std::size(Configured)); ++i)
            AddServer(Servers, Configured[i], i);
    }
    // The same tables, built from an empty argument, that the other tests in this document use.
    std::unique_ptr<const TKeyTables> T = BuildKeyTables({});
    Tm_Server_List Servers;
};

TEST_P(RegistryReplyTest, NetworkOrganisationCountryMailsAndRangesAreFound) {
    const TReplyCase& Case = GetParam();
    const std::string Reply = ReplyOf(Case);
    // Every reader works on the same converted Reply, so a case differs only in its fixture and
    // expectations.
    EXPECT_EQ(FindKeyValue(T->KeysNetName, Reply), Case.NetName);
    EXPECT_EQ(FindKeyValue(T->KeysOrgName, Reply), Sjis(Case.OrgName));
    EXPECT_EQ(FindKeyValue(T->KeysCountry, Reply), Case.Country);
    // A vector is compared, so both the order in which the addresses were collected and their
    // count must match.
    EXPECT_EQ(CollectKeyValues(T->KeysEmail, Reply), Case.Emails);
    EXPECT_EQ(ExtractRanges(T->KeysRange, Reply), Case.Ranges);
}

TEST_P(RegistryReplyTest, MarkersReferralsAndScoreMatchTheReply) {
    const TReplyCase& Case = GetParam();
    const std::string Reply = ReplyOf(Case);
    EXPECT_EQ(HasNoDataMarker(*T, Reply), Case.NoDataMarker);
    // With false, as KeyFoundWithPairsOnly shows, every row counts and not only the key-and-value
    // pairs.
    EXPECT_EQ(KeyFound(T->KeysNoData, Reply, false), Case.NoData);
    EXPECT_EQ(KeyFound(T->KeysProvider, Reply, false), Case.Provider);
    EXPECT_EQ(KeyFound(T->KeysReserved, Reply, false), Case.Reserved);

    std::vector<Tm_Server*> Found;
    // Found receives server pointers taken from Servers, and Hosts turns them into names for
    // comparison.
    const int Count = CollectReferrals(*T, Reply, Servers, &Found);
    std::vector<std::string> Hosts;
    for (const Tm_Server* S : Found)
        Hosts.push_back(S->Host);
    EXPECT_EQ(Hosts, Case.Referrals);
    EXPECT_EQ(Count, static_cast<int>(Case.Referrals.size()));

    // The sender's host is passed as well, so the same text could score differently coming from
    // another configured server.
    EXPECT_EQ(ScoreReply(*T, Reply, Servers, Case.Host, 1000), Case.Score);
}

// The scan over a reply folded once skips lines that hold no key; it must give what the
// line-by-line scan gives: values, rows and scan lines, resumed walks included.
TEST_P(RegistryReplyTest, FoldedScanAgreesWithLineScan) {
    const std::string Reply = ReplyOf(GetParam());
    // The reply is folded once here, then reused by every table and every step below.
    const TMappedReply Mapped(Reply);
    for (const Tm_Key_List* Table :
         {&T->KeysReferral, &T->KeysReserved, &T->KeysProvider, &T->KeysNoData, &T->KeysRange,
          &T->KeysNetName, &T->KeysOrgName, &T->KeysCountry, &T->KeysContact, &T->KeysEmail}) {
        // Each table starts from a fresh place, so one table's walk cannot shift another's.
        TKeyScan Scan;
        for (int Step = 0; Step < 50; ++Step) {
            SCOPED_TRACE(Step);
            // LineScan is copied from Scan before each step, so both readers resume from the same
            // line; afterwards their values, rows and ending lines must agree.
            TKeyScan LineScan = Scan;
            int RowA = 0, RowB = 0;
            // Step 0 starts a new scan, and later steps resume after the previous match, so the
            // whole chain of resumed walks is compared.
            const std::string A = FindKeyValue(*Table, Reply, LineScan, Step > 0, &RowA);
            const std::string B = FindKeyValue(*Table, Mapped, Scan, Step > 0, &RowB);
            EXPECT_EQ(A, B);
            EXPECT_EQ(RowA, RowB);
            EXPECT_EQ(LineScan.Line, Scan.Line);
            // Once the line scan has passed the last line, further resumed scans only give empty
            // values, so the loop stops. The 50-step cap bounds replies with many matches.
            if (LineScan.Line >= Mapped.LineCount())
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, RegistryReplyTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TReplyCase>& Info) {
                             std::string Name = Info.param.File;
                             Name = Name.substr(0, Name.find(".txt"));
                             for (char& C : Name)
                                 if (!isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });

// Contact handles are collected in reply order: from the Japanese reply after the same JIS
// conversion its table case uses, and from the English reply as read.
TEST(RegistryReplies, JapaneseContactHandles) {
    auto T = BuildKeyTables({});
    const std::string Ja =
        JisToSjis(ReadWhoisFixture("jpnic-218.43.43.43-ja-RECONSTRUCTED-iso2022jp.txt"));
    EXPECT_EQ(CollectKeyValues(T->KeysContact, Ja),
              (std::vector<std::string>{"AY1361JP", "TT10660JP", "KK551JP", "TT15086JP"}));
    const std::string En = ReadWhoisFixture("jpnic-202.218.223.232-en-seccamp-blog.txt");
    EXPECT_EQ(CollectKeyValues(T->KeysContact, En),
              (std::vector<std::string>{"MY7594JP", "CK637JP"}));
}

TEST(RegistryReplies, JapaneseServerHost) {
    auto T = BuildKeyTables({});
    // The table is tried on a bare host name and not on a reply. The upper-case spelling matches
    // too, while another registry's host does not.
    EXPECT_TRUE(KeyFound(T->KeysJpServer, "whois.nic.ad.jp", false));
    EXPECT_TRUE(KeyFound(T->KeysJpServer, "WHOIS.NIC.AD.JP", false));
    EXPECT_FALSE(KeyFound(T->KeysJpServer, "whois.apnic.net", false));
}

} // namespace
