// The cache file as the program opens it: loaded (plain or compressed), indexed and
// cleaned, then written out and opened again. The second opening must find the same
// entries, and the text must settle after one save: what the program saves it must read
// back unchanged, or every save would lose or change cached replies. The compressed form of a plain
// file must open to the same entries as the plain file.
#include "common/LibList.h"
#include "fuzz/FuzzKit.h"
#include "quellar/db/DbErrors.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/KeyTables.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

using namespace quellar;
using fuzzkit::Require;

namespace {

const TCacheSettings& Settings() {
    static const std::unique_ptr<const TKeyTables> Keys = BuildKeyTables({});
    static const TCacheSettings Cache = [] {
        TCacheSettings S;
        S.Keys = Keys.get();
        return S;
    }();
    return Cache;
}

struct TEntryImage {
    std::string Range, Info, Whois, Updated, History, Unknown, IP32;
    int Level;
    bool operator==(const TEntryImage&) const = default;
};

struct TOpened {
    std::vector<TEntryImage> Entries;
    std::string Saved; // the text a save writes
};

std::vector<TEntryImage> EntriesOf(const Tm_WhoIs_Db& Db) {
    std::vector<TEntryImage> Entries;
    for (int i = 0; i < Db.Count(); ++i) {
        const Tm_WhoIs* E = Db.GetItem(i);
        // The history is kept as stored (its line ends as the file has them) and read
        // as lines by everyone: the lines are what must survive.
        Entries.push_back({Tm_WhoIs_Db::GetRange(E), Db.GetInfo(E), Db.GetWhois(E),
                           Db.GetUpdated(E), LinesToText(TextToLines(Db.GetHistory(E))),
                           Db.GetUnknown(E), Db.GetIP32(E), E->Level});
        // The index must find every entry it holds under its own range.
        const int Found = Db.FindRange(Entries.back().Range);
        Require(Found >= 0 && Tm_WhoIs_Db::GetRange(Db.GetItem(Found)) == Entries.back().Range,
                "FindRange misses an indexed range");
    }
    return Entries;
}

// Null when the cache refuses the file as damaged.
std::optional<TOpened> Open(const std::string& FileName) {
    fuzzkit::TFixedRun Run;
    try {
        Tm_WhoIs_Db Db(Run, FileName, Settings());
        TOpened Result{EntriesOf(Db), Db.Document().SaveToText()};
        // Leave the file as it was: the next opening must not see this one's cleaning.
        Db.Clear();
        return Result;
    } catch (const EDbDamaged&) {
        return std::nullopt;
    }
}

std::string Compressed(std::string_view Xml) {
    uLongf Size = compressBound(static_cast<uLong>(Xml.size()));
    std::string Data(Size, '\0');
    if (compress(reinterpret_cast<Bytef*>(Data.data()), &Size,
                 reinterpret_cast<const Bytef*>(Xml.data()),
                 static_cast<uLong>(Xml.size())) != Z_OK)
        fuzzkit::Broken("zlib cannot compress");
    Data.resize(Size);
    std::string Image = "PXML";
    Image.append("\x01\x00\x00\x00", 4);
    for (int i = 0; i < 8; ++i)
        Image.push_back(static_cast<char>(static_cast<uint64_t>(Xml.size()) >> (8 * i) & 0xFF));
    return Image + Data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    const std::string_view Bytes = fuzzkit::AsText(Data, Size);
    const std::string First = fuzzkit::ScratchFile("first.xdb");
    fuzzkit::WriteFile(First, Bytes);
    const std::optional<TOpened> Opened = Open(First);

    // The plain reading keeps a file shorter than the header unread: only longer ones
    // have a compressed twin that must read the same.
    if (Bytes.size() >= 16 && Bytes.substr(0, 4) != "PXML") {
        fuzzkit::WriteFile(First, Compressed(Bytes));
        const std::optional<TOpened> Inflated = Open(First);
        Require(Opened.has_value() == Inflated.has_value(),
                "the compressed form opens where the plain one fails, or the other way");
        Require(!Opened || Opened->Entries == Inflated->Entries,
                "the compressed form opens to other entries");
    }
    if (!Opened)
        return 0;

    const std::string Second = fuzzkit::ScratchFile("second.xdb");
    fuzzkit::WriteFile(Second, Opened->Saved);
    const std::optional<TOpened> Reopened = Open(Second);
    Require(Reopened.has_value(), "a saved cache cannot be opened again");
    Require(Reopened->Entries == Opened->Entries, "a saved cache opens to other entries");
    // The cleaning may leave an emptied element that the next save writes shorter; after
    // that one the text must stay as it is.
    const std::string Third = fuzzkit::ScratchFile("third.xdb");
    fuzzkit::WriteFile(Third, Reopened->Saved);
    const std::optional<TOpened> Again = Open(Third);
    Require(Again.has_value() && Again->Saved == Reopened->Saved,
            "a saved cache saves to another text each time");
    return 0;
}
