// A new empty folder under the temporary folder ($TMPDIR), removed with everything in it
// when the test ends, even after a test took its own permissions away.
#pragma once

#include "common/LibFile.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class TScratchFolder {
public:
    TScratchFolder() {
        std::string Pattern = TempDirectory() + "scratch-XXXXXX";
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("no scratch folder");
        Folder = Pattern + "/";
    }
    ~TScratchFolder() {
        std::error_code Ignored;
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(Folder, Ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // The folder with a trailing slash, to put names after.
    const std::string& Path() const { return Folder; }
    // The folder's own name, as a user would type it.
    std::string Name() const { return Folder.substr(0, Folder.size() - 1); }
    std::string operator/(const std::string& Name) const { return Folder + Name; }

private:
    std::string Folder;
};
