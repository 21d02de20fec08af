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

// Where a run of whole lines can end in Bytes: after the last LF, else after the last CR
// that is known not to be followed by a LF; npos when no line ends in Bytes yet.
std::size_t LastLineEnd(std::string_view Bytes, bool AtEnd) {
    const char* Data = Bytes.data();
    if (const void* Lf = ::memrchr(Data, '\n', Bytes.size()))
        return static_cast<std::size_t>(static_cast<const char*>(Lf) - Data) + 1;
    const void* Cr = ::memrchr(Data, '\r', Bytes.size());
    if (!Cr)
        return std::string_view::npos;
    const std::size_t After = static_cast<std::size_t>(static_cast<const char*>(Cr) - Data) + 1;
    if (After < Bytes.size() || AtEnd)
        return After;
    // A CR as the last byte read: its LF may be the next byte of the file.
    if (const void* Earlier = ::memrchr(Data, '\r', After - 1))
        return static_cast<std::size_t>(static_cast<const char*>(Earlier) - Data) + 1;
    return std::string_view::npos;
}

} // namespace

bool NextLineOf(std::string_view Text, std::size_t& Pos, std::string_view& Line) {
    if (Pos >= Text.size())
        return false;
    const char* Start = Text.data() + Pos;
    const std::size_t Rest = Text.size() - Pos;
    const char* Lf = static_cast<const char*>(std::memchr(Start, '\n', Rest));
    const std::size_t Scan = Lf ? static_cast<std::size_t>(Lf - Start) : Rest;
    const char* Cr = static_cast<const char*>(std::memchr(Start, '\r', Scan));
    const char* End = Cr ? Cr : Lf;
    if (!End) {
        Line = std::string_view(Start, Rest);
        Pos = Text.size();
        return true;
    }
    Line = std::string_view(Start, static_cast<std::size_t>(End - Start));
    Pos += Line.size() + 1;
    if (Cr && Pos < Text.size() && Text[Pos] == '\n')
        ++Pos;
    return true;
}

TInputText::TInputText(const std::string& FileName, std::size_t BlockBytes)
    : Name(FileName), BlockBytes(BlockBytes > 0 ? BlockBytes : 1) {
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
    // A regular file is counted block by block; anything else is kept whole.
    std::string Block(Regular ? BlockSize : 0, '\0');
    std::size_t Filled = 0;
    bool Pending = false;
    char Last = '\n';
    for (;;) {
        if (!Regular)
            Whole.resize(Filled + BlockSize);
        char* Into = Regular ? Block.data() : Whole.data() + Filled;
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
        Filled += Text;
        if (Nul)
            break;
    }
    if (Last != '\n' && Last != '\r')
        ++Lines; // the last line has no line end
    if (!Regular)
        Whole.resize(Filled);
}

void TInputText::Rewind() {
    Unread = TextEnd;
    WholeAt = 0;
    if (Regular && ::lseek(Fd, 0, SEEK_SET) < 0)
        RaiseFileError("ファイルを読み込めません。", Name, errno);
}

bool TInputText::ReadMore(std::string& Block) {
    if (Unread <= 0)
        return false;
    const std::size_t Old = Block.size();
    // A line longer than a block doubles what is read at once.
    const std::size_t Want = static_cast<std::size_t>(
        std::min<int64_t>(Unread, static_cast<int64_t>(std::max(BlockBytes, Old))));
    Block.resize(Old + Want);
    std::size_t Got = 0;
    if (Regular) {
        Got = ReadSome(Block.data() + Old, Want);
    } else {
        Got = std::min(Want, Whole.size() - WholeAt);
        std::memcpy(Block.data() + Old, Whole.data() + WholeAt, Got);
        WholeAt += Got;
    }
    Block.resize(Old + Got);
    Unread = Got == 0 ? 0 : Unread - static_cast<int64_t>(Got); // 0: the file shrank
    return Got > 0;
}

bool TInputText::NextBlock(std::string& Block) {
    Block.swap(Carry);
    Carry.clear();
    while (Block.size() < BlockBytes && ReadMore(Block)) {
    }
    for (;;) {
        const bool AtEnd = Unread <= 0;
        const std::size_t Cut = LastLineEnd(Block, AtEnd);
        if (Cut != std::string_view::npos) {
            Carry.assign(Block, Cut);
            Block.resize(Cut);
            return true;
        }
        if (AtEnd)
            return !Block.empty(); // the last line, without an end
        ReadMore(Block);
    }
}

bool TInputText::NextLine(std::string_view& Line) {
    while (!NextLineOf(Current, CurrentAt, Line)) {
        if (!NextBlock(Current))
            return false;
        CurrentAt = 0;
    }
    return true;
}
