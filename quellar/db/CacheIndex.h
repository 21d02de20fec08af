// A derived index of a cache file, kept beside it as "<cache file>.idx": where each range
// element lies in the file. With it a single lookup answered from the cache reads, and
// rewrites, only the elements that cover its address instead of loading the whole file.
//
// The index is never trusted over the cache. It names the size, modification time and
// inode of the file it describes, and is written only for a file that the store writes
// back byte for byte and whose cleaning changes nothing until the day it records; in any
// other case the cache is opened whole, as without it. Its form is this machine's own.
#pragma once

#include "quellar/db/UnitModule.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

struct TFileStamp {
    uint64_t Size = 0;
    uint64_t Inode = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
};

// False when the file cannot be examined.
bool StampOf(const std::string& FileName, TFileStamp& Stamp);

// One range element: its bytes in the file, from "<" to its end tag, and its range.
struct TIndexedRange {
    uint64_t Offset = 0;
    uint32_t Length = 0;
    uint32_t Start = 0;
    uint32_t End = 0;
};

struct TCacheIndex {
    TFileStamp Stamp;
    // The earliest day the cleaning kept: it changes nothing while its cut-off is not above.
    std::string EarliestDay;
    std::vector<TIndexedRange> Ranges; // in file order, back to back
};

std::string CacheIndexFileName(const std::string& CacheFile);

// False when the index is missing or unreadable.
bool ReadCacheIndex(const std::string& FileName, TCacheIndex& Index);
// Raises EFileError.
void WriteCacheIndex(const std::string& FileName, const TCacheIndex& Index);
void RemoveCacheIndex(const std::string& FileName) noexcept;

// A whole file mapped for reading.
class TMappedFile {
public:
    // Raises EFileError.
    explicit TMappedFile(const std::string& FileName);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;
    std::string_view View() const { return {Bytes, Size}; }

private:
    const char* Bytes = nullptr;
    std::size_t Size = 0;
};

// A file read piece by piece.
class TPieceFile {
public:
    // Raises EFileError.
    explicit TPieceFile(const std::string& FileName);
    ~TPieceFile();
    TPieceFile(const TPieceFile&) = delete;
    TPieceFile& operator=(const TPieceFile&) = delete;
    int Handle() const { return Fd; }
    uint64_t Size() const { return Bytes; }
    // Raises EFileError, also when the file ends before.
    std::string Read(uint64_t Offset, uint64_t Count) const;

private:
    std::string Name;
    int Fd = -1;
    uint64_t Bytes = 0;
};

// The index of FileBytes, the file that Db has just opened, when Db's XML document writes
// back to exactly those bytes, every child of its root is a range element with a canonical
// name, and the opening's cleaning changed nothing. The stamp is left to the caller.
bool BuildCacheIndex(Tm_WhoIs_Db& Db, std::string_view FileBytes, TCacheIndex& Index);

// The XML text of the file's declaration and root around the given ranges only.
std::string PartialCacheText(const TPieceFile& File, const TCacheIndex& Index,
                             const std::vector<std::size_t>& Picked);

// The element Node as the store writes it. Stable tells whether that text, read back and
// written again, stays the same (the condition for indexing it).
std::string ElementText(TXMLNode Node, bool& Stable);

} // namespace quellar
