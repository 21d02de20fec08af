// What the fuzz targets share: a scratch folder of their own for the inputs that are
// files, a run context on a fixed day, and a loud end for a broken property.
#pragma once

#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/RunContext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzzkit {

// The input as the text the engine takes.
inline std::string_view AsText(const uint8_t* Data, std::size_t Size) {
    return {reinterpret_cast<const char*>(Data), Size};
}

inline std::string MakeScratchFolder() {
    std::string Pattern = TempDirectory() + "fuzz-XXXXXX";
    if (!::mkdtemp(Pattern.data())) {
        std::perror("fuzz: no scratch folder");
        std::abort();
    }
    return Pattern + "/";
}

// A folder of this process under $TMPDIR, removed when the process ends normally.
inline const std::string& ScratchFolder() {
    static const std::string Folder = MakeScratchFolder();
    // Registered once the folder's name exists, so the removal runs before the name's
    // destructor.
    [[maybe_unused]] static const bool Removed = [] {
        std::atexit([] {
            std::error_code Ignored;
            std::filesystem::remove_all(ScratchFolder(), Ignored);
        });
        return true;
    }();
    return Folder;
}

inline std::string ScratchFile(std::string_view Name) {
    return ScratchFolder() + std::string(Name);
}

inline void WriteFile(const std::string& Name, std::string_view Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out) {
        std::perror(Name.c_str());
        std::abort();
    }
}

// Every run sees the same day, so an input behaves the same whenever it is replayed.
class TFixedRun : public TRunContext {
public:
    const TClock& Clock() const override { return Today; }
    TFixedClock Today{EncodeDate(2026, 12, 16)};
};

// A property of the engine does not hold for this input: the fuzzer keeps it as a crash.
[[noreturn]] inline void Broken(const char* What) {
    std::fprintf(stderr, "fuzz: property broken: %s\n", What);
    std::abort();
}

inline void Require(bool Holds, const char* What) {
    if (!Holds)
        Broken(What);
}

} // namespace fuzzkit
