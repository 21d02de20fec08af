#include "common/SettingPath.h"

#include "common/CodePage.h"
#include "common/Utf8Text.h"

namespace {

// UTF-8 with a character that Shift_JIS has no code for: only a name written as its own
// bytes looks like that, since a name Shift_JIS can hold is written converted.
bool OwnBytesName(std::string_view Value) {
    const TUtf8Scan Scan = ScanUtf8(Value);
    return Scan.Valid == Value.size() && Scan.NonAscii && SjisToUtf8(Utf8ToSjis(Value)) != Value;
}

// Value as Shift_JIS that converts to UTF-8 and back without a loss.
bool CleanSjis(std::string_view Value, std::string& Utf8) {
    Utf8 = SjisToUtf8(Value);
    return Utf8ToSjis(Utf8) == Value;
}

} // namespace

std::string PathFromSetting(std::string_view Value) {
    std::string Utf8;
    if (OwnBytesName(Value) || !CleanSjis(Value, Utf8))
        return std::string(Value);
    return Utf8;
}

std::string PathToSetting(std::string_view Path) {
    const std::string Sjis = Utf8ToSjis(Path);
    if (PathFromSetting(Sjis) == Path)
        return Sjis;
    return std::string(Path);
}
