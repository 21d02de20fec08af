/*
 * Reads, writes and builds the binary index of a cache file, and reads the cache in pieces by it.
 * The index file holds, in this machine's byte order, a magic text, the cache file's stamp, an
 * eight-character day, a count, one 20-byte record per range element and a trailer.
 * BuildCacheIndex makes an index only when writing Db's document back gives exactly the file's
 * bytes, and it takes each element's offset from the parser's position in those bytes.
 * PartialCacheText then uses the offsets, through TPieceFile, to join a smaller document that
 * holds only the picked ranges.
 */
#include "quellar/db/CacheIndex.h"

#include "common/FileReplace.h"
#include "common/LibFile.h"
#include "quellar/db/XMLWriter.h"
#include "quellar/lookup/Address.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellar {

namespace {

// The file must start with the magic and end with the trailer, so a file cut short before its
// trailer is refused.
constexpr std::string_view kMagic = "QLXIDX01";
constexpr std::string_view kTrailer = "QLXIDXEN";
constexpr std::size_t kDayLength = 8;
// Each record is 20 bytes: an 8-byte offset and three 4-byte fields. ReadCacheIndex checks Count
// against this size.
constexpr std::size_t kRangeSize = 8 + 3 * 4; // offset, length, start, end

// Writes the value's raw bytes in host order, so an index can only be read on a machine that
// stores numbers the same way.
template <class T> void Put(std::string& Out, T Value) {
    Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// On a short input, In and Value are left untouched. memcpy avoids reading a value from an
// unaligned address.
template <class T> bool Take(std::string_view& In, T& Value) {
    if (In.size() < sizeof Value)
        return false;
    std::memcpy(&Value, In.data(), sizeof Value);
    In.remove_prefix(sizeof Value);
    return true;
}

bool TakeText(std::string_view& In, std::size_t Size, std::string_view& Text) {
    if (In.size() < Size)
        return false;
    Text = In.substr(0, Size);
    In.remove_prefix(Size);
    return true;
}

// "IP", a canonical start, "-" and a canonical end.
bool RangeOfName(std::string_view Name, uint32_t& Start, uint32_t& End) {
    // The length is 33: "IP" in bytes 0-1, a 15-character start in bytes 2-16, "-" in byte 17, and
    // a 15-character end in bytes 18-32.
    return Name.size() == 33 && Name.substr(0, 2) == "IP" && Name[17] == '-' &&
           CanonicalAddressNumber(Name.substr(2, 15), Start) &&
           CanonicalAddressNumber(Name.substr(18, 15), End);
}

// Compares what the writer writes with the bytes of the file, without keeping the text.
class TCompareSink : public TXMLSink {
public:
    explicit TCompareSink(std::string_view Expected) : Expected(Expected) {}
    // Once Same is false, only Position goes on counting. While Same is true, Position never
    // passes the end, so substr never throws.
    void Write(std::string_view Bytes) override {
        if (Same && Expected.substr(Position, Bytes.size()) != Bytes)
            Same = false;
        Position += Bytes.size();
    }
    // Fails both on a differing byte and on output that is shorter or longer than the file.
    bool Matched() const { return Same && Position == Expected.size(); }

private:
    std::string_view Expected;
    std::size_t Position = 0;
    bool Same = true;
};

class TStringSink : public TXMLSink {
public:
    void Write(std::string_view Bytes) override { Text.append(Bytes); }
    std::string Text;
};

} // namespace

// Follows symlinks and accepts only regular files. The nanoseconds let two writes within one
// second give different stamps.
bool StampOf(const std::string& FileName, TFileStamp& Stamp) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return false;
    Stamp.Size = static_cast<uint64_t>(Info.st_size);
    Stamp.Inode = static_cast<uint64_t>(Info.st_ino);
    Stamp.ModifiedSeconds = Info.st_mtim.tv_sec;
    Stamp.ModifiedNanoseconds = Info.st_mtim.tv_nsec;
    return true;
}

std::string CacheIndexFileName(const std::string& CacheFile) {
    return CacheFile + ".idx";
}

// Open and map errors give false rather than an exception. The bytes are copied, so the mapping is
// released before parsing.
bool ReadCacheIndex(const std::string& FileName, TCacheIndex& Index) {
    std::string Bytes;
    try {
        TMappedFile File(FileName);
        Bytes.assign(File.View());
    } catch (...) {
        return false;
    }
    std::string_view In = Bytes, Magic, Day, Trailer;
    uint64_t Count = 0;
    TFileStamp& S = Index.Stamp;
    // Count is compared with the room that is left before anything is allocated. For example, two
    // ranges leave 48 bytes, and (48-8)/20 is 2. Up to 19 stray bytes still pass this test, but
    // the In.empty() check below rejects them.
    if (!TakeText(In, kMagic.size(), Magic) || Magic != kMagic || !Take(In, S.Size) ||
        !Take(In, S.Inode) || !Take(In, S.ModifiedSeconds) || !Take(In, S.ModifiedNanoseconds) ||
        !TakeText(In, kDayLength, Day) || !Take(In, Count) || In.size() < kTrailer.size() ||
        Count != (In.size() - kTrailer.size()) / kRangeSize)
        return false;
    Index.EarliestDay.assign(Day);
    Index.Ranges.resize(Count);
    for (TIndexedRange& Range : Index.Ranges)
        if (!Take(In, Range.Offset) || !Take(In, Range.Length) || !Take(In, Range.Start) ||
            !Take(In, Range.End))
            return false;
    return TakeText(In, kTrailer.size(), Trailer) && Trailer == kTrailer && In.empty();
}

// Mirrors ReadCacheIndex field for field. The 64 bytes reserved cover the header and the trailer.
void WriteCacheIndex(const std::string& FileName, const TCacheIndex& Index) {
    std::string Out;
    Out.reserve(64 + Index.Ranges.size() * kRangeSize);
    Out.append(kMagic);
    Put(Out, Index.Stamp.Size);
    Put(Out, Index.Stamp.Inode);
    Put(Out, Index.Stamp.ModifiedSeconds);
    Put(Out, Index.Stamp.ModifiedNanoseconds);
    Out.append(Index.EarliestDay.substr(0, kDayLength));
    // The day is cut or padded to eight characters so that the count stays at a fixed offset; an
    // empty day is written as "00000000".
    Out.append(kDayLength - std::min(kDayLength, Index.EarliestDay.size()), '0');
    Put(Out, static_cast<uint64_t>(Index.Ranges.size()));
    for (const TIndexedRange& Range : Index.Ranges) {
        Put(Out, Range.Offset);
        Put(Out, Range.Length);
        Put(Out, Range.Start);
        Put(Out, Range.End);
    }
    Out.append(kTrailer);
    ReplaceFile(FileName, Out);
}

// Errors are ignored; without an index the cache is simply opened whole.
void RemoveCacheIndex(const std::string& FileName) noexcept {
    ::unlink(FileName.c_str());
}

namespace {

// The open descriptor and size of FileName; raises EFileError.
int OpenForReading(const std::string& FileName, uint64_t& Size) {
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        RaiseFileError("ファイルを開けません。", FileName, errno);
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0) {
        const int Code = errno;
        ::close(Fd);
        RaiseFileError("ファイルを読み込めません。", FileName, Code);
    }
    // A negative size reported by fstat is taken as 0.
    Size = static_cast<uint64_t>(std::max<off_t>(Info.st_size, 0));
    return Fd;
}

} // namespace

TMappedFile::TMappedFile(const std::string& FileName) {
    uint64_t Bytes64 = 0;
    const int Fd = OpenForReading(FileName, Bytes64);
    Size = static_cast<std::size_t>(Bytes64);
    // An empty file is not mapped. View then gives an empty view over the literal, and the
    // destructor skips munmap.
    if (Size > 0) {
        void* Mapped = ::mmap(nullptr, Size, PROT_READ, MAP_SHARED, Fd, 0);
        // errno is saved before close, which could change it. The mapping stays valid after the
        // descriptor is closed.
        const int Code = errno;
        ::close(Fd);
        if (Mapped == MAP_FAILED)
            RaiseFileError("ファイルを読み込めません。", FileName, Code);
        Bytes = static_cast<const char*>(Mapped);
    } else {
        ::close(Fd);
        Bytes = "";
    }
}

TMappedFile::~TMappedFile() {
    if (Size > 0)
        ::munmap(const_cast<char*>(Bytes), Size);
}

bool BuildCacheIndex(Tm_WhoIs_Db& Db, std::string_view FileBytes, TCacheIndex& Index) {
    // A modified document, or one that its opening cleaning changed, no longer writes back to the
    // file's bytes.
    if (Db.Modified() || Db.LastCleaning().Changed)
        return false;
    TXMLDb& Store = Db.Document();
    const TXMLNode Root = Store.FindRoot();
    // At least one child is needed, since Ranges.back() is used below.
    if (!Root || !Root.first_child())
        return false;
    TCompareSink Compare(FileBytes);
    WriteXML(Store.GetDocument(), Store.GetEncoding(), Compare);
    if (!Compare.Matched())
        return false;
    Index.Ranges.clear();
    for (TXMLNode Child = Root.first_child(); Child; Child = Child.next_sibling()) {
        TIndexedRange Range;
        // The code expects the "<" one byte before the position offset_debug reports, and it
        // checks for it.
        const std::ptrdiff_t Name = Child.offset_debug();
        if (Child.type() != pugi::node_element ||
            !RangeOfName(Child.name(), Range.Start, Range.End) || Name < 1 ||
            static_cast<std::size_t>(Name) >= FileBytes.size() ||
            FileBytes[static_cast<std::size_t>(Name) - 1] != '<')
            return false;
        Range.Offset = static_cast<uint64_t>(Name - 1);
        // Each element's Length runs up to the next element's "<", so whitespace between elements
        // belongs to the element before it and the ranges lie back to back.
        if (!Index.Ranges.empty())
            Index.Ranges.back().Length =
                static_cast<uint32_t>(Range.Offset - Index.Ranges.back().Offset);
        Index.Ranges.push_back(Range);
    }
    // The last element has no next sibling, so its length is that of its text when written alone.
    // That text must match the file at its offset, which leaves out whatever follows it before the
    // root's end tag.
    TStringSink Last;
    WriteXMLNode(Root.last_child(), Last);
    Index.Ranges.back().Length = static_cast<uint32_t>(Last.Text.size());
    if (FileBytes.substr(Index.Ranges.back().Offset, Last.Text.size()) != Last.Text)
        return false;
    // Recorded so that a later opening can tell whether cleaning would change anything. Stamp is
    // not set here.
    Index.EarliestDay = Db.LastCleaning().EarliestDay;
    return true;
}

TPieceFile::TPieceFile(const std::string& FileName) : Name(FileName) {
    // The descriptor stays open for the object's lifetime, and Bytes is the size at opening.
    Fd = OpenForReading(FileName, Bytes);
}

TPieceFile::~TPieceFile() {
    ::close(Fd);
}

std::string TPieceFile::Read(uint64_t Offset, uint64_t Count) const {
    std::string Text(Count, '\0');
    std::size_t Done = 0;
    while (Done < Count) {
        const ssize_t Got =
            ::pread(Fd, Text.data() + Done, Count - Done, static_cast<off_t>(Offset + Done));
        // An interrupted read is retried. A 0 return, meaning the file ended before Count, is
        // raised as EIO.
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            RaiseFileError("ファイルを読み込めません。", Name, Got < 0 ? errno : EIO);
        Done += static_cast<std::size_t>(Got);
    }
    return Text;
}

// The result is the bytes before the first range, then the picked ranges in the order given, then
// the bytes after the last range. Index must hold at least one range. For example, ranges at 40
// (length 100) and 140 (length 60) in a 230-byte file, with only 1 picked, give bytes 0-39,
// 140-199 and 200-229.
std::string PartialCacheText(const TPieceFile& File, const TCacheIndex& Index,
                             const std::vector<std::size_t>& Picked) {
    const TIndexedRange& First = Index.Ranges.front();
    const TIndexedRange& Last = Index.Ranges.back();
    std::string Text = File.Read(0, First.Offset);
    for (const std::size_t i : Picked)
        Text.append(File.Read(Index.Ranges[i].Offset, Index.Ranges[i].Length));
    const uint64_t End = Last.Offset + Last.Length;
    // When the file is shorter than the index says, min makes this read 0 bytes instead of a
    // wrapped-around count.
    Text.append(File.Read(End, File.Size() - std::min(End, File.Size())));
    return Text;
}

std::string ElementText(TXMLNode Node, bool& Stable) {
    TStringSink Written;
    WriteXMLNode(Node, Written);
    pugi::xml_document Reread;
    Stable = false;
    // The text must parse, whitespace-only text kept, into exactly one top-level node. Writing
    // that node again must give the same bytes; otherwise Stable stays false. The written text is
    // returned either way.
    if (Reread.load_buffer(Written.Text.data(), Written.Text.size(),
                           pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_utf8) &&
        Reread.first_child() && !Reread.first_child().next_sibling()) {
        TStringSink Again;
        WriteXMLNode(Reread.first_child(), Again);
        Stable = Again.Text == Written.Text;
    }
    return std::move(Written.Text);
}

} // namespace quellar
