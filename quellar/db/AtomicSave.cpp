#include "quellar/db/AtomicSave.h"

#include "common/FileReplace.h"

namespace quellar {

// The databases keep their one fixed temporary name: however often a save is cut short,
// it leaves at most that one file, and the next save takes it over.
void SaveFileAtomically(const std::string& FileName, std::string_view Text) {
    ReplaceFile(FileName, Text, TTempName::SaveName());
}

} // namespace quellar
