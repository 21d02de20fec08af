// A generated cache with every kind of text the cleaning meets is loaded, cleaned and
// saved; the saved bytes must equal the reference files tests/fixtures/db/cleaned-*.xdb,
// saved from the same generated file, so that no change to the loading or the cleaning
// changes what a cleaned cache writes. Today is 2026/12/16: with 180 days, days before
// 20260619 are old.
#include "quellar/lookup/KeyTables.h"
#include "tests/support/CacheTestKit.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>

using namespace quellar;

namespace {

// A small fixed generator, the same on every platform (the standard distributions are not).
class TDraw {
public:
    explicit TDraw(uint32_t Seed) : State(Seed) {}
    uint32_t Below(uint32_t Limit) {
        State = State * 1664525u + 1013904223u;
        return (State >> 8) % Limit;
    }
    bool Chance(uint32_t Percent) { return Below(100) < Percent; }

private:
    uint32_t State;
};

std::string Octets(uint32_t A, uint32_t B, uint32_t C, uint32_t D) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "%03u.%03u.%03u.%03u", A, B, C, D);
    return Text;
}

// Days around the cut-off: from 20260401 to 20261216.
std::string Day(TDraw& Draw) {
    const uint32_t Month = 4 + Draw.Below(9);
    char Text[9];
    std::snprintf(Text, sizeof Text, "2026%02u%02u", Month, 1 + Draw.Below(Month == 12 ? 16 : 28));
    return Text;
}

// The "ip32"/"unknown" line forms a file may hold, the program's own and others.
std::string AddressLine(TDraw& Draw, const std::string& Prefix) {
    const std::string Address = Prefix + "." + std::to_string(100 + Draw.Below(8));
    switch (Draw.Below(12)) {
    case 0:
        return Address; // no "="
    case 1:
        return Address + "= " + Day(Draw) + " ,1";
    case 2:
        return Address + "=\"" + Day(Draw) + "\"";
    case 3:
        return Address + "=" + Day(Draw).substr(0, 6);
    case 4:
        return "";
    default:
        return Address + "=" + Day(Draw) + (Draw.Chance(30) ? ",1" : "");
    }
}

std::string Lines(TDraw& Draw, uint32_t Most, const auto& Line) {
    std::string Text;
    const uint32_t Count = Draw.Below(Most + 1);
    for (uint32_t i = 0; i < Count; ++i)
        Text += Line() + (Draw.Chance(10) ? "\n" : "\r\n");
    if (Count > 0 && Draw.Chance(10))
        Text.resize(Text.size() - 2); // no break after the last line
    return Text;
}

// One range element: its texts in any order, some left out, some empty.
std::string RangeElement(TDraw& Draw, const std::string& Range) {
    const std::string Prefix = Range.substr(0, 11);
    std::vector<std::string> Parts = {
        "<info>% reply &amp; &lt;net&gt; \x83\x65\x83\x58\x83\x67\r\ninetnum: " + Range +
            "\r\n</info>",
        "<whois>whois.example.net</whois>"};
    if (!Draw.Chance(5))
        Parts.push_back("<updated>" + Day(Draw) + "</updated>");
    if (!Draw.Chance(20))
        Parts.push_back("<history>" + Lines(Draw, 5, [&] { return Day(Draw); }) + "</history>");
    if (!Draw.Chance(30))
        Parts.push_back("<ip32>" + Lines(Draw, 5, [&] { return AddressLine(Draw, Prefix); }) +
                        "</ip32>");
    if (Draw.Chance(15))
        Parts.push_back("<unknown>" + Lines(Draw, 4, [&] { return AddressLine(Draw, Prefix); }) +
                        "</unknown>");
    if (Draw.Chance(5))
        Parts.push_back("<ip32>\r\n  </ip32>");
    for (std::size_t i = Parts.size(); i > 1; --i)
        std::swap(Parts[i - 1], Parts[Draw.Below(static_cast<uint32_t>(i))]);
    std::string Xml = "<IP" + Range + ">";
    for (const std::string& Part : Parts)
        Xml += Part;
    return Xml + "</IP" + Range + ">";
}

std::string RandomRange(TDraw& Draw) {
    const uint32_t A = 1 + Draw.Below(3), B = Draw.Below(8), C = Draw.Below(32);
    switch (Draw.Below(4)) {
    case 0:
        return Octets(A, B, 0, 0) + "-" + Octets(A, B, 255, 255);
    case 1:
        return Octets(A, B, C, 0) + "-" + Octets(A, B, C + Draw.Below(3), 255);
    case 2:
        return Octets(A, B, C, 7) + "-" + Octets(A, B, C, 7);
    default:
        return Octets(A, B, C, 0) + "-" + Octets(A, B, C, 255);
    }
}

// Equal ranges come only as identical neighbours: which of two different ones a reset kept
// was never fixed.
std::string GeneratedCache(uint32_t Seed, int Ranges) {
    TDraw Draw(Seed);
    std::set<std::string> Used;
    std::string Xml = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
    for (int i = 0; i < Ranges; ++i) {
        const std::string Range = RandomRange(Draw);
        if (!Used.insert(Range).second)
            continue;
        const std::string Element = RangeElement(Draw, Range);
        Xml += Element;
        if (Draw.Chance(5))
            Xml += Element;
    }
    return Xml + "</ROOT>";
}

std::string ExpectedFile(const std::string& Name) {
    return std::string(FIXTURES_DIR) + "/db/" + Name;
}

TEST(CacheCleanSave, LoadingCleaningAndSavingWritesTheBytesOfBefore) {
    const struct {
        const char* Label;
        uint32_t Seed;
        bool Reset;
        std::vector<std::string> ErrRange;
        const char* Expected;
    } Cases[] = {
        {"default settings", 7, false, {}, "cleaned-7.xdb"},
        {"reset and error ranges",
         11,
         true,
         {"\"001.000.000.000/16\"", "\"2.1.0.0/16\""},
         "cleaned-11-reset.xdb"},
        {"error ranges without reset", 11, false, {"\"3.2.0.0/16\""}, "cleaned-11.xdb"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        TRecordingContext Run;
        TScratchFolder Folder;
        const std::string Name = Folder / "DbCache.xdb";
        const std::string Generated = GeneratedCache(Case.Seed, 400);
        WriteBytes(Name, Generated);
        TKeySettingsRows Rows;
        Rows.ErrRange = Case.ErrRange;
        const std::unique_ptr<const TKeyTables> Keys = BuildKeyTables(Rows);
        TCacheSettings Settings;
        Settings.ResetCache = Case.Reset;
        Settings.Keys = Keys.get();
        {
            Tm_WhoIs_Db Db(Run, Name, Settings);
            ASSERT_GT(Db.Count(), 0);
            Tm_WhoIs* First = Db.GetItem(0);
            Db.SetWhois(First, Db.GetWhois(First)); // a change that changes no byte
            Db.Save();
        }
        const std::string Expected = ReadBytes(ExpectedFile(Case.Expected));
        ASSERT_FALSE(Expected.empty());
        const std::string Saved = ReadBytes(Name);
        EXPECT_LT(Saved.size(), Generated.size()); // the cleaning had work to do
        EXPECT_TRUE(Saved == Expected);
    }
}

} // namespace
