#include "quellar/lookup/KeyTables.h"

#include "common/CodePage.h"
#include "common/LibCSV.h"
#include "common/LibStr.h"
#include "quellar/lookup/ReplyText.h"

namespace quellar {

namespace {

// A built-in row as written in the source (UTF-8); converted to Shift_JIS when added.
struct TKeyRow {
    std::string_view Key;
    std::string_view Value = {};
    std::string_view Param = {};
};

void AddRows(Tm_Key_List& Table, std::initializer_list<TKeyRow> Rows) {
    for (const TKeyRow& Row : Rows)
        AddKey(Table, Sjis(Row.Key), Sjis(Row.Value), Sjis(Row.Param));
}

void AddJpServerRows(Tm_Key_List& T) {
    AddRows(T, {{JpWhoisHost, "$jp$"}});
}

// Lines that name another server; the host is one of the line's words.
void AddReferralRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"ReferralServer:"}, // ARIN: "ReferralServer: whois://whois.apnic.net"
                   {"apnic resource:"}, // LACNIC header lines "% ... resource: host"
                   {"ripencc resource:"},
                   {"command line:"},
                   {"queried at whois"},  // APNIC objects mirrored from JPNIC
                   {"for WHOIS client."}, // APNIC remarks "... whois.nic.ad.jp for WHOIS client."
                   {"Please search the other RIRs at "}, // APNIC IANA-NETBLOCK remarks
               });
}

void AddReservedRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"netname:", "IANA-NETBLOCK"},
                   {"netname:", "RESERVED-"},
                   {"netname:", "MCAST-NET"},
               });
}

// Registry-level allocation blocks: the answer lies with someone else.
void AddProviderRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"netname:", "IANA-BLOCK"},
                   {"netname:", "IANA-BLK"},
                   {"netname:", "IANA-ABLK"},
                   {"netname:", "IANA-BBLK"},
                   {"netname:", "IANA-CBLK"},
                   {"netname:", "APNIC-AP"},
                   {"OrgName:", "Internet Assigned Numbers Authority"},
                   {"OrgName:", "Asia Pacific Network Information Centre"},
               });
}

void AddNoDataRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"ALLOCATED UNSPECIFIED"}, // RIPE: space it does not manage
                   {"Not allocated by APNIC"},
                   {"参考：RIRのWHOISサーバ"},           // JPNIC miss, Japanese
                   {"Reference: WHOIS servers of RIRs"}, // JPNIC miss, English
                   {"No match found for ", "$ip$"},      // ARIN miss
                   {"Unallocated resource: ", "$ip$"},
                   {"Multicast: ", "$ip$"},
                   {"Reserved: ", "$ip$"},
                   {"Please search the other RIRs at "}, // APNIC IANA-NETBLOCK remarks
                   {"access denied for ", "$ip$"},       // RIPE "%ERROR:201: access denied"
                   {"%WARNING:905:"},
               });
}

void AddRangeRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"inetnum:", {}, "0"},                   // RIPE, APNIC, AFRINIC, LACNIC
                   {"NetRange:", {}, "0"},                  // ARIN
                   {". [IPネットワークアドレス]", {}, "0"}, // JPNIC, Japanese
                   {". [Network Number] ", {}, "0"},        // JPNIC, English
                   {". [Network Number] ", {}, "0"},        // listed twice of old; folds
                   {" (NET-", {}, "1"}, // one-line "holder NAME (NET-handle) start - end"
               });
}

void AddNetNameRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"netname:"},
                   {". [ネットワーク名] "},
                   {". [Network Name] "},
                   {"(NET-", "$net$"}, // the word before the handle
                   {"ownerid:"},       // LACNIC
               });
}

void AddOrgNameRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"descr:"},
                   {"OrgName:"},
                   {". [組織名] "},
                   {". [Organization] "},
                   {"(NET-", "$org$"}, // the words before the network name
                   {"owner:"},         // LACNIC
               });
}

void AddCountryRows(Tm_Key_List& T) {
    AddRows(T, {
                   {"country:"}, {"JPNIC database provides", "$jp$"}, // JPNIC banner
               });
}

// Contact handles of JPNIC replies, queried in turn for their e-mail addresses.
void AddContactRows(Tm_Key_List& T) {
    AddRows(T, {
                   {". [管理者連絡窓口] "},
                   {". [技術連絡担当者] "},
                   {". [Administrative Contact] "},
                   {". [Technical Contact] "},
               });
}

void AddEmailRows(Tm_Key_List& T) {
    AddRows(T, {
                   {". [電子メイル] ", "$email$"}, // JPNIC contact replies
                   {". [E-Mail] ", "$email$"},
                   {"[Abuse]", "$email$"}, // JPNIC network replies
                   {"e-mail:", "$email$"},
                   {"AbuseEmail:", "$email$"}, // ARIN "OrgAbuseEmail:"
                   {"abuse complaints email ", "$email$"},
                   {"abuse-mailbox: ", "$email$"}, // RIPE, APNIC, AFRINIC
                   {"should be addressed to ", "$email$"},
                   {"Spam and Security:", "$email$"},
                   {"Spam/Abuse:", "$email$"},
                   {"Abuse report to:", "$email$"},
               });
}

} // namespace

Tm_Key& AddKey(Tm_Key_List& Table, std::string_view Key, std::string_view Value,
               std::string_view Param) {
    std::string MappedKey = MapString(Key);
    std::string MappedValue = MapString(Value);
    for (int i = 0; i < Table.Count(); ++i) {
        Tm_Key& Row = Table[i];
        if (Row.Key == MappedKey && Row.Value == MappedValue)
            return Row;
    }
    return Table.NewItem(Tm_Key{std::move(MappedKey), std::move(MappedValue), MapString(Param)});
}

void AddKeyRows(Tm_Key_List& Table, const std::vector<std::string>& Lines) {
    TCSVList Fields;
    for (const std::string& Line : Lines) {
        if (TrimBlanks(Line, TBlanks::ControlsAndSpace).empty())
            continue;
        Fields.SetCSVLine(Line);
        AddKey(Table, Fields.Field(0), Fields.Field(1), Fields.Field(2));
    }
}

std::vector<std::string> QuoteKeyRows(const std::vector<std::string>& Values) {
    std::vector<std::string> Lines;
    Lines.reserve(Values.size());
    for (const std::string& Value : Values)
        Lines.push_back('"' + Value + '"');
    return Lines;
}

std::unique_ptr<const TKeyTables> BuildKeyTables(const TKeySettingsRows& Settings) {
    auto T = std::make_unique<TKeyTables>();
    AddJpServerRows(T->KeysJpServer);
    AddReferralRows(T->KeysReferral);
    AddKeyRows(T->KeysErrRange, Settings.ErrRange);
    AddReservedRows(T->KeysReserved);
    AddKeyRows(T->KeysReserved, Settings.Reserved);
    AddProviderRows(T->KeysProvider);
    AddKeyRows(T->KeysProvider, Settings.Provider);
    AddKeyRows(T->KeysSafe, Settings.Safe);
    AddKeyRows(T->KeysWarn, Settings.Warn);
    AddKeyRows(T->KeysIP32, Settings.IP32);
    AddKeyRows(T->KeysIPFilter, Settings.IPFilter);
    AddKeyRows(T->KeysIPBlack, Settings.IPBlack);
    AddNoDataRows(T->KeysNoData);
    AddRangeRows(T->KeysRange);
    AddNetNameRows(T->KeysNetName);
    AddOrgNameRows(T->KeysOrgName);
    AddCountryRows(T->KeysCountry);
    AddContactRows(T->KeysContact);
    AddEmailRows(T->KeysEmail);
    return T;
}

void FreeKeyTables(std::unique_ptr<const TKeyTables>& Tables) {
    Tables.reset();
}

} // namespace quellar
