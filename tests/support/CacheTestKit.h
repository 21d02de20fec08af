// What the cache tests share: whole-file reading and writing and cache file images, with
// the recording run context and the scratch folder of every test.
#pragma once

#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "quellar/db/UnitModule.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"

#include <string>
#include <vector>

namespace quellar {

// A /22 range in the form the cache files it under.
inline constexpr const char* kNet = "010.000.000.000-010.000.003.255";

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

// The sentence for a damaged cache; Where tells where the parser stopped ("1行58桁目で").
inline std::string DamagedMessage(const std::string& FileName, const std::string& Where = {}) {
    return Sjis("データベースファイル(") + Utf8ToSjis(FileName) + Sjis(")は" + Where) +
           Sjis("壊れているので、コピーから戻すか、別の場所へ移して空のキャッシュから"
                "始めてください。");
}

} // namespace quellar
