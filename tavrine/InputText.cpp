#include "tavrine/InputText.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "common/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrine {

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

TInputText::TInputText(const std::string& FileName, std::size_t BlockBytes, int CountThreads)
    : Name(FileName), BlockBytes(BlockBytes > 0 ? BlockBytes : 1) {
    struct stat Info {};
    Fd = OpenForReading(FileName, &Info);
    Regular = S_ISREG(Info.st_mode);
    try {
        CountLines(Info.st_size, std::max(1, CountThreads));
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

void TInputText::TBreakCounter::Add(const char* Bytes, std::size_t Count) {
    const void* Nul = std::memchr(Bytes, 0, Count);
    const std::size_t Before =
        Nul ? static_cast<std::size_t>(static_cast<const char*>(Nul) - Bytes) : Count;
    Breaks += CountBreaks(Bytes, Before, Pending);
    if (Before > 0)
        Last = Bytes[Before - 1];
    Text += static_cast<int64_t>(Before);
    Ended = Nul != nullptr;
}

std::size_t TInputText::ReadAt(char* Into, std::size_t Count, int64_t Offset) {
    ssize_t Got;
    do
        Got = ::pread(Fd, Into, Count, Offset);
    while (Got < 0 && errno == EINTR);
    if (Got < 0)
        RaiseFileError("ファイルを読み込めません。", Name, errno);
    return static_cast<std::size_t>(Got);
}

void TInputText::CountRange(int64_t Begin, int64_t End, TBreakCounter& Count) {
    std::string Block(BlockSize, '\0');
    if (Begin > 0) {
        char Before = 0;
        if (ReadAt(&Before, 1, Begin - 1) == 1)
            Count.Pending = Before == '\r'; // its LF may open this range
    }
    for (int64_t At = Begin; At < End && !Count.Ended;) {
        const auto Want = static_cast<std::size_t>(std::min<int64_t>(BlockSize, End - At));
        const std::size_t Got = ReadAt(Block.data(), Want, At);
        if (Got == 0) {
            Count.Ended = true; // the end of the file, or it shrank
            return;
        }
        Count.Add(Block.data(), Got);
        At += static_cast<int64_t>(Got);
    }
}

void TInputText::CountLines(int64_t Size, int Threads) {
    std::vector<TBreakCounter> Counts;
    if (!Regular) {
        ReadWhole(Counts.emplace_back());
    } else {
        // Large files are counted in ranges side by side; the last range reads on to the
        // end, however far the file has grown.
        const int64_t MinRange = 16 * static_cast<int64_t>(BlockBytes); // 16 MiB by default
        const int Ranges = static_cast<int>(std::clamp<int64_t>(Size / MinRange, 1, Threads));
        Counts.resize(static_cast<std::size_t>(Ranges));
        std::vector<std::exception_ptr> Errors(Counts.size());
        const auto CountOne = [&](int R) {
            try {
                const int64_t End = R + 1 == Ranges ? INT64_MAX : Size * (R + 1) / Ranges;
                CountRange(Size * R / Ranges, End, Counts[static_cast<std::size_t>(R)]);
            } catch (...) {
                Errors[static_cast<std::size_t>(R)] = std::current_exception();
            }
        };
        std::vector<std::thread> Helpers;
        int R = 1;
        try {
            for (; R < Ranges; ++R)
                Helpers.emplace_back(CountOne, R);
        } catch (const std::system_error&) {
            // No thread to spare: the rest is counted here.
        }
        for (int Own = R; Own < Ranges; ++Own)
            CountOne(Own);
        CountOne(0);
        for (std::thread& T : Helpers)
            T.join();
        for (const std::exception_ptr& E : Errors)
            if (E)
                std::rethrow_exception(E);
    }
    char Last = '\n';
    for (const TBreakCounter& C : Counts) {
        Lines += C.Breaks;
        TextEnd += C.Text;
        if (C.Text > 0)
            Last = C.Last;
        if (C.Ended)
            break; // a NUL ends the text; an early end of the file ends it too
    }
    if (Last != '\n' && Last != '\r')
        ++Lines; // the last line has no line end
    if (TextEnd == static_cast<int64_t>(Utf8Bom.size()) && StartsWithBom())
        Lines = 0; // the mark is dropped, and no line is left
}

bool TInputText::StartsWithBom() {
    char Start[3] = {};
    const std::size_t Got = Regular ? ReadAt(Start, sizeof Start, 0) : Whole.copy(Start, 3);
    return std::string_view(Start, Got) == Utf8Bom;
}

void TInputText::ReadWhole(TBreakCounter& Count) {
    std::size_t Filled = 0;
    while (!Count.Ended) {
        Whole.resize(Filled + BlockSize);
        const std::size_t Got = ReadSome(Whole.data() + Filled, BlockSize);
        if (Got == 0)
            break;
        Count.Add(Whole.data() + Filled, Got);
        Filled += Got;
    }
    Whole.resize(static_cast<std::size_t>(Count.Text));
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
    if (!NextRawBlock(Block))
        return false;
    Decoder.ToSjis(Block); // the first block decides how the file reads
    return true;
}

bool TInputText::NextRawBlock(std::string& Block) {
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

} // namespace tavrine
