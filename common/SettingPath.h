// File names in the settings files. The files are Shift_JIS, the names the system's bytes
// (UTF-8 on Linux): a name that Shift_JIS can hold is written in Shift_JIS, as it always
// was; any other (an "ü", an "é", bytes that are no UTF-8) is written as its own bytes, so
// that it reads back as the same name instead of one with "?" in it.
#pragma once

#include <string>
#include <string_view>

// The text to write for the file name Path.
std::string PathToSetting(std::string_view Path);

// The file name a settings value holds, Shift_JIS or the name's own bytes.
std::string PathFromSetting(std::string_view Value);
