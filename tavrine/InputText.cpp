#include "InputText.h"

#include "CodePage.h"
#include "LibFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t Ones = 0x0101010101010101ULL;
constexpr uint64_t Highs = 0x8080808080808080ULL;

// The high bit of every byte of W that equals B.
inline uint64_t BytesEqual(uint64_t W, unsigned char B) {
    const uint64_t X = W ^ (Ones * B);
    return ~(((X & ~Highs) + ~Highs) | X) & Highs;
}

// The sum of the eight byte counters of Acc.
inline int64_t SumBytes(uint64_t Acc) {
    constexpr uint64_t Even = 0x00FF00FF00FF00FFULL;
    const uint64_t Pairs = (Acc & Even) + ((Acc >> 8) & Even);
    return static_cast<int64_t>((Pairs * 0x0001000100010001ULL) >> 48);
}

// Line breaks in Bytes (LF, CR, and CR LF counted once); Pending is a CR at the end of
// the previous block whose LF may start this one. Eight bytes at a time, one counter
// per byte position.
int64_t CountBreaks(const char* Bytes, std::size_t Count, bool& Pending) {
    int64_t Breaks = 0;
    uint64_t CarryCr = Pending ? 1 : 0; // a CR just before the current word
    uint64_t Acc = 0;
    int Words = 0;
    std::size_t I = 0;
    for (; I + 8 <= Count; I += 8) {
        uint64_t W;
        std::memcpy(&W, Bytes + I, 8);
        const uint64_t Lf = BytesEqual(W, '\n');
        const uint64_t Cr = BytesEqual(W, '\r');
        // A LF right after a CR ends the same line (bytes are little-endian in W).
        const uint64_t Paired = ((Cr << 8) | (CarryCr << 7)) & Lf;
        Acc += ((Lf & ~Paired) | Cr) >> 7;
        CarryCr = Cr >> 63;
        if (++Words == 255) {
            Breaks += SumBytes(Acc);
            Acc = 0;
            Words = 0;
        }
    }
    Breaks += SumBytes(Acc);
    for (; I < Count; ++I) {
        const char C = Bytes[I];
        Breaks += (C == '\r') || (C == '\n' && !CarryCr);
        CarryCr = C == '\r';
    }
    if (Count > 0)
        Pending = CarryCr != 0;
    return Breaks;
}

} // namespace

TInputText::TInputText(const std::string& FileName) : Name(FileName) {
    struct stat Info {};
    Fd = OpenForReading(FileName, &Info);
    Regular = S_ISREG(Info.st_mode);
    try {
        CountLines();
        Rewind();
    } catch (...) {
        ::close(Fd);
        throw;
    }
}

TInputText::~TInputText() {
    ::close(Fd);
}

std::size_t TInputText::ReadSome(char* Into, std::size_t Count) {
    ssize_t Got;
    do
        Got = ::read(Fd, Into, Count);
    while (Got < 0 && errno == EINTR);
    if (Got < 0)
        RaiseFileError("ファイルを読み込めません。", Name, errno);
    return static_cast<std::size_t>(Got);
}

void TInputText::CountLines() {
    // A regular file is counted block by block; anything else is kept whole in Buffer.
    std::string Block(Regular ? BlockSize : 0, '\0');
    bool Pending = false;
    char Last = '\n';
    for (;;) {
        if (!Regular)
            Buffer.resize(Filled + BlockSize);
        char* Into = Regular ? Block.data() : Buffer.data() + Filled;
        const std::size_t Got = ReadSome(Into, BlockSize);
        if (Got == 0)
            break;
        const void* Nul = std::memchr(Into, 0, Got);
        const std::size_t Text =
            Nul ? static_cast<std::size_t>(static_cast<const char*>(Nul) - Into) : Got;
        Lines += CountBreaks(Into, Text, Pending);
        if (Text > 0)
            Last = Into[Text - 1];
        TextEnd += static_cast<int64_t>(Text);
        if (!Regular)
            Filled += Text;
        if (Nul)
            break;
    }
    if (Last != '\n' && Last != '\r')
        ++Lines; // the last line has no line end
    if (!Regular)
        Buffer.resize(Filled);
}

void TInputText::Rewind() {
    Begin = 0;
    if (!Regular) {
        Unread = 0; // all of it is in Buffer
        return;
    }
    if (::lseek(Fd, 0, SEEK_SET) < 0)
        RaiseFileError("ファイルを読み込めません。", Name, errno);
    Unread = TextEnd;
    Filled = 0;
    Buffer.assign(BlockSize, '\0');
}

bool TInputText::Fill() {
    if (Unread <= 0)
        return false;
    if (Begin > 0) {
        std::memmove(Buffer.data(), Buffer.data() + Begin, Filled - Begin);
        Filled -= Begin;
        Begin = 0;
    }
    if (Buffer.size() - Filled < BlockSize / 2)
        Buffer.resize(Buffer.size() * 2); // a line longer than the block
    const std::size_t Want = static_cast<std::size_t>(
        std::min<int64_t>(Unread, static_cast<int64_t>(Buffer.size() - Filled)));
    const std::size_t Got = ReadSome(Buffer.data() + Filled, Want);
    if (Got == 0) { // the file shrank since it was counted
        Unread = 0;
        return false;
    }
    Filled += Got;
    Unread -= static_cast<int64_t>(Got);
    return true;
}

bool TInputText::NextLine(std::string_view& Line) {
    for (;;) {
        const char* Start = Buffer.data() + Begin;
        const std::size_t Held = Filled - Begin;
        const char* Lf = static_cast<const char*>(std::memchr(Start, '\n', Held));
        const std::size_t Scan = Lf ? static_cast<std::size_t>(Lf - Start) : Held;
        const char* Cr = static_cast<const char*>(std::memchr(Start, '\r', Scan));
        if (Cr && Cr + 1 == Start + Held && Unread > 0 && Fill())
            continue; // a CR at the end of the block: its LF may follow
        const char* End = Cr ? Cr : Lf;
        if (End) {
            Line = std::string_view(Start, static_cast<std::size_t>(End - Start));
            std::size_t Step = Line.size() + 1;
            if (Cr && static_cast<std::size_t>(Cr - Start) + 1 < Held && Cr[1] == '\n')
                ++Step;
            Begin += Step;
            return true;
        }
        if (Fill())
            continue;
        if (Held == 0)
            return false;
        Line = std::string_view(Start, Held);
        Begin = Filled;
        return true;
    }
}
