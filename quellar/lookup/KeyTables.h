// The key tables: ordered rows of text markers that tell where a WHOIS reply keeps each
// field, for every registry layout the program knows, plus the user's rows from the
// settings. Keys, values and params are held folded (MapString: half-width, lower case),
// so matching ignores case and character width.
#pragma once

#include "common/LibList.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

struct Tm_Key {
    std::string Key;
    std::string Value; // empty, a prefix the value must have, or "$ip$", "$jp$", ...
    std::string Param;
};

// A table keeps no scan position: once built it is only read, by any number of scans at a
// time, each keeping its own place (TKeyScan in ReplyFields.h).
using Tm_Key_List = TListObject<Tm_Key>;

// The row with this (Key, Value) pair after folding; a new row when there is none. A
// repeated pair keeps its first Param.
Tm_Key& AddKey(Tm_Key_List& Table, std::string_view Key, std::string_view Value,
               std::string_view Param);

// One row per non-blank line, split as a CSV line: key, value, param.
void AddKeyRows(Tm_Key_List& Table, const std::vector<std::string>& Lines);

// The settings values of the sections that feed the tables, in file order, each already
// enclosed in double quotes (see QuoteKeyRows).
struct TKeySettingsRows {
    std::vector<std::string> ErrRange, Reserved, Provider, Safe, Warn, IP32, IPFilter, IPBlack;
};

// Puts each settings value back in the double quotes the INI reader strips.
std::vector<std::string> QuoteKeyRows(const std::vector<std::string>& Values);

// The seventeen tables, in the order they are built.
struct TKeyTables {
    Tm_Key_List KeysJpServer;
    Tm_Key_List KeysReferral;
    Tm_Key_List KeysErrRange;
    Tm_Key_List KeysReserved;
    Tm_Key_List KeysProvider;
    Tm_Key_List KeysSafe;
    Tm_Key_List KeysWarn;
    Tm_Key_List KeysIP32;
    Tm_Key_List KeysIPFilter;
    Tm_Key_List KeysIPBlack;
    Tm_Key_List KeysNoData;
    Tm_Key_List KeysRange;
    Tm_Key_List KeysNetName;
    Tm_Key_List KeysOrgName;
    Tm_Key_List KeysCountry;
    Tm_Key_List KeysContact;
    Tm_Key_List KeysEmail;
};

// The host of the Japanese registry's WHOIS server.
inline constexpr std::string_view JpWhoisHost = "whois.nic.ad.jp";

// Built-in rows first, each table's settings rows right after its own built-in rows. The
// tables are not changed after this.
std::unique_ptr<const TKeyTables> BuildKeyTables(const TKeySettingsRows& Settings);
void FreeKeyTables(std::unique_ptr<const TKeyTables>& Tables);

} // namespace quellar
