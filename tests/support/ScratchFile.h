// One scratch file in the temporary folder ($TMPDIR), removed when the test ends: for the
// tests of the files the programs load and save (stores, settings).
#pragma once

#include "common/LibFile.h"
#include "tests/support/FileBytes.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

class TScratchFile {
public:
    // A new empty file in the temporary folder with the given extension.
    explicit TScratchFile(std::string_view Extension = ".tmp")
        : Path(MakeTempFileName(TempDirectory(), "qdbtest", Extension)) {
        if (Path.empty())
            throw std::runtime_error("no scratch file");
    }
    ~TScratchFile() { ::unlink(Path.c_str()); }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Name() const { return Path; }
    void Write(std::string_view Bytes) const { WriteBytes(Path, Bytes); }
    std::string Read() const { return ReadBytes(Path); }

private:
    std::string Path;
};
