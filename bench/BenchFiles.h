// The data file a benchmark reads, and what it costs in memory.
#pragma once

#include "common/LibFile.h"

#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

// The file named by the environment variable, else DbCache.xdb in the temporary folder.
inline std::string BenchFile(const char* Variable) {
    const char* Name = std::getenv(Variable);
    return Name ? Name : TempDirectory() + "DbCache.xdb";
}

// 0 when the file is missing.
inline double FileBytes(const std::string& Name) {
    struct stat Info {};
    return ::stat(Name.c_str(), &Info) == 0 ? static_cast<double>(Info.st_size) : 0;
}

inline double PeakRssMB() {
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}
