// Saving a database file so that a crash at any moment leaves either the old or the new
// file in place, never none and never half of one.
#pragma once

#include "common/FileReplace.h"

#include <string>
#include <string_view>

namespace quellar {

// Writes Text to TempSaveName(FileName), flushes it to disk, renames it over FileName and
// flushes the folder. Raises EFileError when any step fails; FileName is then untouched
// and the temporary file removed.
void SaveFileAtomically(const std::string& FileName, std::string_view Text);

} // namespace quellar
