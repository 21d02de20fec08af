#include "common/cli/CommandLine.h"

#include "common/CodePage.h"
#include "common/LibDate.h"

#include <charconv>
#include <unistd.h>

bool TArgReader::Next() {
    if (++Index >= Argc)
        return false;
    Current = Argv[Index];
    if (!OptionsEnded && Current == "--") {
        OptionsEnded = true;
        return Next();
    }
    return true;
}

bool TArgReader::IsOption(std::string_view Prefix) const {
    return !OptionsEnded && Current != "-" && Current.starts_with(Prefix);
}

bool TArgReader::TakeValue(std::string& Value, std::string& Error) {
    if (const std::size_t Equals = Current.find('='); Equals != std::string_view::npos) {
        Value = std::string(Current.substr(Equals + 1));
        return true;
    }
    if (Index + 1 >= Argc) {
        Error = std::string(Current) + " needs a value";
        return false;
    }
    Value = Argv[++Index];
    return true;
}

namespace {

bool ReadDigits(std::string_view Text, int& Value) {
    for (const char C : Text)
        if (C < '0' || C > '9')
            return false;
    return std::from_chars(Text.data(), Text.data() + Text.size(), Value).ec == std::errc();
}

} // namespace

std::optional<TDateTime> ParseTodayOption(std::string_view Text) {
    int Year = 0, Month = 0, Day = 0;
    TDateTime Value = 0;
    if (Text.size() != 10 || Text[4] != '/' || Text[7] != '/' ||
        !ReadDigits(Text.substr(0, 4), Year) || !ReadDigits(Text.substr(5, 2), Month) ||
        !ReadDigits(Text.substr(8, 2), Day) || !TryEncodeDate(Year, Month, Day, Value))
        return std::nullopt;
    return Value;
}

std::string TodayOptionError(std::string_view Text) {
    return "--today takes a date YYYY/MM/DD, not '" + std::string(Text) + "'";
}

std::unique_ptr<TClock> MakeClock(std::optional<TDateTime> Today) {
    if (Today)
        return std::make_unique<TFixedClock>(*Today);
    return std::make_unique<TSystemClock>();
}

std::string ArgText(std::string_view Utf8) {
    return Utf8ToSjis(Utf8);
}

void PrintSjisLine(std::FILE* To, std::string_view Prefix, std::string_view SjisMessage) {
    std::string Line(Prefix);
    Line.append(SjisToUtf8(SjisMessage)).push_back('\n');
    std::fputs(Line.c_str(), To);
    std::fflush(To);
}

std::string AbsoluteFileName(const std::string& Name) {
    if (Name.empty() || Name[0] == '/')
        return Name;
    std::string Folder(4096, '\0');
    if (::getcwd(Folder.data(), Folder.size()) == nullptr)
        return Name;
    Folder.resize(std::char_traits<char>::length(Folder.c_str()));
    return Folder + (Folder.back() == '/' ? "" : "/") + Name;
}
