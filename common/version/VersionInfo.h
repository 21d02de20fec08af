// The version resource of the program: a table compiled in from the build's project
// version and description, read the way the version dialog reads an executable's
// resource (a translation entry, then each string under its language and code page).
// No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TVersionResource {
public:
    // Translation: language in the low 16 bits, code page in the high 16 bits, as the
    // entry's two 16-bit values read as one little-endian 32-bit value.
    std::vector<uint32_t> Translations;
    // Values by full path ("\StringFileInfo\041103A4\FileVersion"), Shift_JIS.
    std::map<std::string, std::string, std::less<>> Strings;

    // 0 when the resource holds nothing.
    std::size_t Size() const { return Translations.size() + Strings.size(); }
    // The value under Path, as the platform's query of a resource answers it.
    std::optional<std::string> Query(std::string_view Path) const;
};

// The names the version dialog reads, in its order.
inline constexpr std::array<std::string_view, 8> kVersionNames = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"};

// The eight strings of kVersionNames; a name without a value stays empty.
using TVersionStrings = std::array<std::string, kVersionNames.size()>;

// "\StringFileInfo\" and the translation entry written as eight hexadecimal digits with
// its two halves swapped (language first, then code page), and a backslash:
// 0x03A40411 gives "\StringFileInfo\041103A4\".
std::string StringFileInfoPath(uint32_t Translation);

// Reads the eight strings: all empty without a resource or without a translation entry.
TVersionStrings ReadVersionStrings(const TVersionResource& Resource);

// Quellar's own table: language Japanese (0x0411), code page 932 (0x03A4).
const TVersionResource& ProgramVersionResource();
