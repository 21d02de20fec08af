/*
 * Reads the eight version strings from a resource table: the first translation entry gives the
 * path prefix, and each name of kVersionNames is looked up under it, so a missing name leaves its
 * slot empty.
 */
#include "common/version/VersionInfo.h"

#include <cstdio>

std::optional<std::string> TVersionResource::Query(std::string_view Path) const {
    const auto Found = Strings.find(Path);
    if (Found == Strings.end())
        return std::nullopt;
    return Found->second;
}

std::string StringFileInfoPath(uint32_t Translation) {
    // Eight digits and the terminating null; %.8X pads with leading zeros, so the halves always
    // split at position 4.
    char Hex[9];
    std::snprintf(Hex, sizeof Hex, "%.8X", Translation);
    const std::string Digits(Hex);
    // The resource's paths want the language first, the entry holds the code page first.
    return "\\StringFileInfo\\" + Digits.substr(4, 4) + Digits.substr(0, 4) + "\\";
}

TVersionStrings ReadVersionStrings(const TVersionResource& Resource) {
    TVersionStrings Strings;
    if (Resource.Size() == 0 || Resource.Translations.empty())
        return Strings;
    // Only the first translation entry is read; any further entries are ignored.
    const std::string Prefix = StringFileInfoPath(Resource.Translations.front());
    for (std::size_t i = 0; i < kVersionNames.size(); ++i)
        if (auto Value = Resource.Query(Prefix + std::string(kVersionNames[i])))
            Strings[i] = std::move(*Value);
    return Strings;
}
