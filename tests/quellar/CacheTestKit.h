// What the cache tests share: a run context with a fixed day that records the status
// texts, a scratch folder, whole-file reading and writing, and cache file images.
#pragma once

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/RunContext.h"
#include "quellar/db/UnitModule.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellar {

class TCacheContext : public TRunContext {
public:
    // Today is 2026/12/16 unless set otherwise.
    TCacheContext() : Today(EncodeDate(2026, 12, 16)) {}
    const TClock& Clock() const override { return Today; }
    void SetStatusText(const std::string& Text) override { Texts.push_back(Text); }
    void ProcessMessages() override { ++Pumps; }

    TFixedClock Today;
    std::vector<std::string> Texts;
    int Pumps = 0;
};

// A new empty folder in the temporary folder, removed with everything in it.
class TScratchFolder {
public:
    TScratchFolder() {
        std::string Pattern = TempDirectory() + "qcacheXXXXXX";
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("no scratch folder");
        Path = Pattern + "/";
    }
    ~TScratchFolder() {
        std::error_code Ignored;
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(Path, Ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    std::string operator/(const std::string& Name) const { return Path + Name; }

private:
    std::string Path;
};

inline void WriteBytes(const std::string& Name, std::string_view Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

inline std::string ReadBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// One range element of a cache file; empty texts leave their element out.
struct TRangeImage {
    TRangeImage(std::string Range, std::string Updated, std::string History = {},
                std::string IP32 = {}, std::string Unknown = {})
        : Range(std::move(Range)), Updated(std::move(Updated)), History(std::move(History)),
          IP32(std::move(IP32)), Unknown(std::move(Unknown)) {}
    std::string Range;
    std::string Updated;
    std::string History;
    std::string IP32;
    std::string Unknown;
    std::string Info = "reply";
    std::string Extra; // raw XML inside the range element
};

inline std::string CacheImage(const std::vector<TRangeImage>& Ranges) {
    std::string Xml = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>";
    const auto Put = [&Xml](std::string_view Name, const std::string& Text) {
        if (!Text.empty())
            Xml.append("<").append(Name).append(">").append(Text).append("</").append(Name).append(
                ">");
    };
    for (const TRangeImage& R : Ranges) {
        Xml += "<IP" + R.Range + ">";
        Put("info", R.Info);
        Put("updated", R.Updated);
        Put("history", R.History);
        Put("ip32", R.IP32);
        Put("unknown", R.Unknown);
        Xml += R.Extra;
        Xml += "</IP" + R.Range + ">";
    }
    return Xml + "</ROOT>";
}

// The ranges of the index in list order.
inline std::vector<std::string> IndexRanges(const Tm_WhoIs_Db& Db) {
    std::vector<std::string> Ranges;
    for (int i = 0; i < Db.Count(); ++i)
        Ranges.push_back(Tm_WhoIs_Db::GetRange(Db.GetItem(i)));
    return Ranges;
}

inline std::string DamagedMessage(const std::string& FileName) {
    return Sjis("データベースファイル(") + Utf8ToSjis(FileName) + Sjis(")が壊れています。");
}

} // namespace quellar
