/*
 * Checks how BuildKeyTables fills the lookup key tables: the built-in rows come first, each stored
 * with its key folded to lower case and half-width, then the rows from settings follow in the same
 * form. Settings rows are quoted comma-separated texts parsed by AddKeyRows, and AddKey keeps one
 * row per folded key and value pair. KeyFound then matches replies against these rows regardless
 * of case and width.
 */
#include "quellar/lookup/KeyTables.h"

#include "common/CodePage.h"
#include "quellar/lookup/ReplyFields.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

// Empty settings yield the built-in rows alone.
std::unique_ptr<const TKeyTables> BuiltIn() {
    return BuildKeyTables({});
}

TEST(BuildKeyTables, RowsAreStoredFoldedInOrder) {
    auto T = BuiltIn();
    EXPECT_EQ(T->KeysJpServer[0].Key, "whois.nic.ad.jp");
    EXPECT_EQ(T->KeysJpServer[0].Value, "$jp$");

    const Tm_Key_List& R = T->KeysRange;
    ASSERT_EQ(R.Count(), 5); // the pair listed twice is stored once
    EXPECT_EQ(R[0].Key, "inetnum:");
    EXPECT_EQ(R[1].Key, "netrange:");
    // Full-width katakana folds to half-width: ﾈｯﾄﾜｰｸｱﾄﾞﾚｽ.
    EXPECT_EQ(R[2].Key, ". [ip\xC8\xAF\xC4\xDC\xB0\xB8\xB1\xC4\xDE\xDA\xBD]");
    EXPECT_EQ(R[3].Key, ". [network number] ");
    EXPECT_EQ(R[4].Key, " (net-");
    EXPECT_EQ(R[4].Param, "1");
    EXPECT_EQ(R[0].Param, "0");

    EXPECT_EQ(T->KeysReserved[1].Key, "netname:");
    EXPECT_EQ(T->KeysReserved[1].Value, "reserved-");
    EXPECT_EQ(T->KeysProvider[7].Key, "orgname:");
    EXPECT_EQ(T->KeysProvider[7].Value, "asia pacific network information centre");
    EXPECT_EQ(T->KeysNetName[3].Value, "$net$");
    EXPECT_EQ(T->KeysOrgName[4].Value, "$org$");
    EXPECT_EQ(T->KeysOrgName[5].Key, "owner:");
    EXPECT_EQ(T->KeysCountry[1].Key, "jpnic database provides");
    EXPECT_EQ(T->KeysEmail[10].Key, "abuse report to:");
    EXPECT_EQ(T->KeysEmail[10].Value, "$email$");
    // 参考：RIRのWHOISサーバ: kanji and hiragana stay, the colon, letters and katakana fold.
    EXPECT_EQ(T->KeysNoData[2].Key, Sjis("参考") + ":rir" + Sjis("の") + "whois\xBB\xB0\xCA\xDE");
    EXPECT_EQ(T->KeysNoData[4].Value, "$ip$");
}

// Reserved holds three built-in rows here: the repeated built-in pair adds nothing, so only the
// key-alone row and the blank row raise the count to 5.
TEST(BuildKeyTables, SettingsRowsFollowTheBuiltInRows) {
    TKeySettingsRows Settings;
    Settings.Reserved = QuoteKeyRows({
        "netname:\",\"IANA-NETBLOCK\",\"7", // a built-in pair: nothing added
        "NETNAME:",                         // one quoted text: a key alone
        "",                                 // quoted blank entries too are rows
    });
    Settings.Provider = {"\"\x82\x6D\x82\x85\x82\x94\x82\x8E\x82\x81\x82\x8D\x82\x85\x81\x46\","
                         "\"\x82\x73\x82\x64\x82\x72\x82\x73\"",
                         "   ", "netname:,A,B"};
    // An empty quoted value is kept as an empty field, so the Param in the third field still lands
    // in place.
    Settings.IPFilter = {"\"10.0.0.0/8\",\"\",\"2\""};
    auto T = BuildKeyTables(Settings);

    ASSERT_EQ(T->KeysReserved.Count(), 5);
    // Row 0 is the pair the settings repeated; its built-in Param survives rather than the 7 given
    // again.
    EXPECT_EQ(T->KeysReserved[0].Param, ""); // first Param kept
    EXPECT_EQ(T->KeysReserved[3].Key, "netname:");
    EXPECT_EQ(T->KeysReserved[3].Value, "");
    EXPECT_EQ(T->KeysReserved[4].Key, "");

    // "Ｎｅｔｎａｍｅ：","ＴＥＳＴ" folds to half-width lower case; a blank line is skipped; an
    // unquoted line splits at its commas.
    ASSERT_EQ(T->KeysProvider.Count(), 10);
    // Eight built-in Provider rows come first, so the two settings rows land at 8 and 9.
    EXPECT_EQ(T->KeysProvider[8].Key, "netname:");
    EXPECT_EQ(T->KeysProvider[8].Value, "test");
    EXPECT_EQ(T->KeysProvider[9].Value, "a");
    EXPECT_EQ(T->KeysProvider[9].Param, "b");

    ASSERT_EQ(T->KeysIPFilter.Count(), 1);
    EXPECT_EQ(T->KeysIPFilter[0].Key, "10.0.0.0/8");
    EXPECT_EQ(T->KeysIPFilter[0].Param, "2");
}

// KeyFound finds the folded key followed by spaces, and the value must appear with its hyphen,
// which TESTING lacks.
TEST(BuildKeyTables, SettingsRowsMatchInAnyCaseAndWidth) {
    TKeySettingsRows Settings;
    // "ＮＥＴＮＡＭＥ：","ＴＥＳＴ-" in full width and upper case.
    Settings.Provider = {"\"\x82\x6D\x82\x64\x82\x73\x82\x6D\x82\x60\x82\x6C\x82\x64\x81\x46\","
                         "\"\x82\x73\x82\x64\x82\x72\x82\x73-\""};
    auto T = BuildKeyTables(Settings);
    EXPECT_TRUE(KeyFound(T->KeysProvider, "NetName:   Test-Block", false));
    EXPECT_TRUE(KeyFound(T->KeysProvider, "netname: \x82\x73\x82\x85\x82\x93\x82\x94-1", false));
    EXPECT_FALSE(KeyFound(T->KeysProvider, "netname: TESTING", false));
}

// No built-in Reserved row matches this reply; a key given alone matches any line with that key
// and a non-empty value.
TEST(BuildKeyTables, ReservedKeyAloneTakesAnyNetName) {
    const std::string Reply = "inetnum: 192.0.2.0/24\nnetname: ANY-NAME\n";
    EXPECT_FALSE(KeyFound(BuildKeyTables({})->KeysReserved, Reply, false));
    TKeySettingsRows Settings;
    Settings.Reserved = QuoteKeyRows({"netname:"});
    auto T = BuildKeyTables(Settings);
    EXPECT_TRUE(KeyFound(T->KeysReserved, Reply, false));
    EXPECT_FALSE(KeyFound(T->KeysReserved, "netname:\n", false)); // an empty value is no answer
}

// Keys and values compare folded, so the second call finds the first row and leaves its Param; the
// same key with another value, even an empty one, is a new row.
TEST(AddKey, ReturnsTheExistingRowOfAPair) {
    Tm_Key_List Table;
    Tm_Key& First = AddKey(Table, "Key", "Value", "1");
    Tm_Key& Again = AddKey(Table, "KEY", "value", "2");
    EXPECT_EQ(&First, &Again);
    EXPECT_EQ(Again.Param, "1");
    AddKey(Table, "key", "", "");
    AddKey(Table, "key", "other", "");
    EXPECT_EQ(Table.Count(), 3);
}

// QuoteKeyRows wraps the whole text in quotes, keeping its commas inside the key; a doubled quote
// within quotes reads as one quote, fields not given are empty, and lines of only blanks, tabs or
// CR are skipped.
TEST(AddKeyRows, QuotedCommasAndMissingFields) {
    Tm_Key_List Table;
    AddKeyRows(Table, QuoteKeyRows({"a,b,c"}));                   // written without quotes: one key
    AddKeyRows(Table, {"\"x\",\"say \"\"hi\"\"\"", "", "\t \r"}); // blank lines skipped
    ASSERT_EQ(Table.Count(), 2);
    EXPECT_EQ(Table[0].Key, "a,b,c");
    EXPECT_EQ(Table[0].Value, "");
    EXPECT_EQ(Table[1].Value, "say \"hi\"");
    EXPECT_EQ(Table[1].Param, "");
}

// FreeKeyTables takes the owning pointer by reference and leaves it null, so a second call finds
// nothing to free.
TEST(FreeKeyTables, LeavesNoTablesAndMayBeCalledTwice) {
    auto T = BuiltIn();
    FreeKeyTables(T);
    EXPECT_EQ(T, nullptr);
    FreeKeyTables(T); // a second call is harmless
}

} // namespace
