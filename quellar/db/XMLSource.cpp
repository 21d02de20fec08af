/*
 * Reads a store file into a buffer whose block comes from pugixml's allocation functions.
 * ReadStoreFile opens the file, requires an ordinary file and reads the fixed-size header. Without
 * the compressed magic in the first four bytes, the header and the rest are appended as they are.
 * With it, the rest goes into a second buffer and InflateExactly expands it to exactly the 64-bit
 * little-endian length stored at header offset 8.
 */
#include "quellar/db/XMLSource.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/LibFile.h"
#include "quellar/db/XMLErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace quellar {

TXMLSourceBuffer::~TXMLSourceBuffer() {
    // A block handed out by Release is no longer held here, so it is not freed.
    if (Bytes)
        pugi::get_memory_deallocation_function()(Bytes);
}

// Never shrinks. The first Used bytes are copied into the new block before the old one is freed.
// On a failed allocation it raises bad_alloc and leaves the buffer as it was.
void TXMLSourceBuffer::Reserve(std::size_t Capacity) {
    if (Capacity <= Room)
        return;
    auto* Grown = static_cast<char*>(pugi::get_memory_allocation_function()(Capacity));
    if (!Grown)
        throw std::bad_alloc();
    if (Used > 0)
        std::memcpy(Grown, Bytes, Used);
    if (Bytes)
        pugi::get_memory_deallocation_function()(Bytes);
    Bytes = Grown;
    Room = Capacity;
}

void TXMLSourceBuffer::Append(const char* Data, std::size_t Count) {
    // Used never exceeds Room, so the subtraction cannot wrap. Example: Room 100, Used 90 and
    // Count 20 reserve max(110, 200) = 200. An empty buffer gets exactly Used + Count.
    if (Count > Room - Used)
        Reserve(std::max(Used + Count, Room * 2));
    std::memcpy(Bytes + Used, Data, Count);
    Used += Count;
}

char* TXMLSourceBuffer::Release() {
    // The caller now owns a block from pugixml's allocation function, and the buffer is left
    // empty.
    char* Result = Bytes;
    Bytes = nullptr;
    Used = Room = 0;
    return Result;
}

namespace {

uint64_t LittleEndian64(const unsigned char* p) {
    uint64_t Value = 0;
    // p[0] is the lowest byte. Example: 00 10 00 00 00 00 00 00 reads as 0x1000.
    for (int i = 7; i >= 0; --i)
        Value = Value << 8 | p[i];
    return Value;
}

// Grows Out for the next inflate step: doubling, never beyond the stated length.
void MakeRoom(TXMLSourceBuffer& Out, uint64_t Stated) {
    // Grows only when full.
    if (Out.Capacity() > Out.Size())
        return;
    // Starts at 1 MiB and doubles, capped at Stated. Example: a full 1 MiB buffer with Stated 3
    // MiB grows to 2 MiB, and an empty one with Stated 300 gets 300 bytes.
    const uint64_t Wanted = std::max<uint64_t>(Out.Capacity() * 2, 1u << 20);
    Out.Reserve(static_cast<std::size_t>(std::min(Wanted, Stated)));
}

} // namespace

void InflateExactly(std::string_view Compressed, uint64_t Stated, TXMLSourceBuffer& Out) {
    // A zero length, or one above half of SIZE_MAX, is rejected before anything is allocated.
    if (Stated == 0 || Stated > SIZE_MAX / 2)
        throw EXMLEncryptionFormatError();
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK)
        throw EXMLEncryptionFormatError();
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Compressed.data()));
    std::size_t InputLeft = Compressed.size();
    int Status = Z_OK;
    try {
        // Step never goes past Stated, so output stops at exactly the stated length. Stream end or
        // a zlib error also ends the loop, and the size check below then decides.
        while (Out.Size() < Stated && Status == Z_OK) {
            MakeRoom(Out, Stated);
            // zlib counts in 32-bit units; feed and take at most a chunk at a time.
            const std::size_t Step = std::min<uint64_t>(
                {Out.Capacity() - Out.Size(), Stated - Out.Size(), XMLInflateChunk});
            if (Z.avail_in == 0) {
                // Input is handed to zlib in blocks of at most 1 GiB, each only after zlib has
                // used up the one before.
                Z.avail_in = static_cast<uInt>(std::min<std::size_t>(InputLeft, 1u << 30));
                InputLeft -= Z.avail_in;
            }
            Z.next_out = reinterpret_cast<Bytef*>(Out.Data() + Out.Size());
            Z.avail_out = static_cast<uInt>(Step);
            Status = inflate(&Z, Z_NO_FLUSH);
            // The bytes written are the part of Step that zlib did not leave in avail_out.
            Out.SetSize(Out.Size() + (Step - Z.avail_out));
            // With no input left, Z_BUF_ERROR stands and ends the loop, and the short output then
            // raises.
            if (Status == Z_BUF_ERROR && (Z.avail_in > 0 || InputLeft > 0))
                Status = Z_OK; // no progress possible this step only
        }
    } catch (...) {
        // A throw from Reserve, for example bad_alloc, still releases zlib's state before it
        // propagates.
        inflateEnd(&Z);
        throw;
    }
    inflateEnd(&Z);
    // Early stream end, a corrupt stream and missing input all raise the same format error.
    if (Out.Size() < Stated)
        throw EXMLEncryptionFormatError();
}

namespace {

// Closes the descriptor when ReadStoreFile leaves, including by a raise. Copying is disabled so
// the descriptor cannot be closed twice.
class TFileHandle {
public:
    explicit TFileHandle(int Fd) : Fd(Fd) {}
    ~TFileHandle() { ::close(Fd); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return Fd; }

private:
    int Fd;
};

int OpenStore(const std::string& FileName) {
    int Fd;
    do
        Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseFileError("ファイルを開けません。", FileName, errno);
    return Fd;
}

// Reads until Count bytes or the end of the file; the bytes read.
std::size_t ReadUpTo(int Fd, char* Into, std::size_t Count, const std::string& FileName) {
    std::size_t Done = 0;
    while (Done < Count) {
        // Each read asks for at most 1 GiB. EINTR is retried, and a return of 0 marks the end of
        // the file.
        const ssize_t Got = ::read(Fd, Into + Done, std::min<std::size_t>(Count - Done, 1u << 30));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            RaiseFileError("ファイルを読み込めません。", FileName, errno);
        if (Got == 0)
            break;
        Done += static_cast<std::size_t>(Got);
    }
    return Done;
}

// Everything from the current position to the end of the file into Out.
void ReadRest(int Fd, std::size_t Expected, TXMLSourceBuffer& Out, const std::string& FileName) {
    // The extra byte leaves room after a file of exactly the stated size. The read that then
    // reports end of file needs no doubling.
    Out.Reserve(Out.Size() + Expected + 1);
    for (;;) {
        // Doubles only if the file holds more than fstat reported.
        if (Out.Capacity() == Out.Size())
            Out.Reserve(Out.Capacity() * 2);
        const std::size_t Got =
            ReadUpTo(Fd, Out.Data() + Out.Size(), Out.Capacity() - Out.Size(), FileName);
        if (Got == 0)
            return;
        Out.SetSize(Out.Size() + Got);
    }
}

} // namespace

void ReadStoreFile(const std::string& FileName, TXMLSourceBuffer& Out) {
    TFileHandle File(OpenStore(FileName));
    struct stat Info {};
    if (::fstat(File.Get(), &Info) != 0)
        RaiseFileError("ファイルを読み込めません。", FileName, errno);
    if (S_ISDIR(Info.st_mode))
        RaiseFileError("ファイルを読み込めません。", FileName, EISDIR);
    // A device or a pipe never ends, or ends wherever its writer stops: no store.
    if (!S_ISREG(Info.st_mode))
        RequireOrdinaryFile(FileName);
    // A negative size is taken as 0, and ReadRest then grows as it reads.
    const auto FileSize = static_cast<std::size_t>(std::max<off_t>(Info.st_size, 0));

    char Header[XMLHeaderSize];
    // A file shorter than the header raises EFileError with EIO.
    if (ReadUpTo(File.Get(), Header, sizeof Header, FileName) < sizeof Header)
        throw EFileError(Sjis("ファイルが短すぎて読み込めません。") + " \"" + Utf8ToSjis(FileName) +
                             "\"",
                         FileName, EIO);
    if (std::string_view(Header, 4) != XMLCompressedMagic) {
        // In a plain file the header bytes are the start of the document itself.
        Out.Append(Header, sizeof Header);
        ReadRest(File.Get(), FileSize > sizeof Header ? FileSize - sizeof Header : 0, Out,
                 FileName);
        return;
    }
    TXMLSourceBuffer Compressed;
    ReadRest(File.Get(), FileSize > sizeof Header ? FileSize - sizeof Header : 0, Compressed,
             FileName);
    // The compressed data begins right after the header.
    InflateExactly(Compressed.View(),
                   LittleEndian64(reinterpret_cast<const unsigned char*>(Header + 8)), Out);
}

} // namespace quellar
