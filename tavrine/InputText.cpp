#include "tavrine/InputText.h"

#include "common/CodePage.h"
#include "common/JisText.h"
#include "common/LibFile.h"
#include "common/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrine {

namespace {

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

TInputText::TInputText(const std::string& FileName, std::size_t BlockBytes)
    : Name(FileName), BlockBytes(BlockBytes > 0 ? BlockBytes : 1) {
    struct stat Info {};
    Fd = OpenForReading(FileName, &Info);
    Source.emplace(Fd, FileName);
    Regular = S_ISREG(Info.st_mode);
    try {
        if (Regular)
            Bytes = Info.st_size;
        else
            ReadWhole();
    } catch (...) {
        ::close(Fd);
        throw;
    }
}

TInputText::~TInputText() {
    ::close(Fd);
}

std::size_t TInputText::ReadSome(char* Into, std::size_t Count) {
    return Source->Read(Into, Count);
}

void TInputText::ReadWhole() {
    std::size_t Filled = 0;
    for (;;) {
        Whole.resize(Filled + BlockSize);
        const std::size_t Got = ReadSome(Whole.data() + Filled, BlockSize);
        if (Got == 0)
            break;
        const void* Nul = std::memchr(Whole.data() + Filled, 0, Got);
        if (Nul) {
            Filled = static_cast<std::size_t>(static_cast<const char*>(Nul) - Whole.data());
            break;
        }
        Filled += Got;
    }
    Whole.resize(Filled);
    Bytes = static_cast<int64_t>(Filled);
}

bool TInputText::ReadMore(std::string& Block) {
    if (Ended)
        return false;
    const std::size_t Old = Block.size();
    // A line longer than a block doubles what is read at once.
    const std::size_t Want = std::max(BlockBytes, Old);
    Block.resize(Old + Want);
    std::size_t Got = 0;
    if (Regular) {
        Got = ReadSome(Block.data() + Old, Want);
        // The text ends at its first NUL, wherever the file goes on.
        if (const void* Nul = std::memchr(Block.data() + Old, 0, Got)) {
            Got = static_cast<std::size_t>(static_cast<const char*>(Nul) - (Block.data() + Old));
            Ended = true;
        }
    } else {
        Got = std::min(Want, Whole.size() - WholeAt);
        std::memcpy(Block.data() + Old, Whole.data() + WholeAt, Got);
        WholeAt += Got;
    }
    Block.resize(Old + Got);
    if (Got == 0)
        Ended = true;
    return Got > 0;
}

bool TInputText::NextBlock(std::string& Block, int64_t& Offset) {
    if (!NextRawBlock(Block, Offset))
        return false;
    if (Regular)
        Offset = Source->FileOffset(Offset);
    if (Source->FromUtf16())
        Decoder.DecideSjis();
    Decoder.ToSjis(Block); // the first block decides how the file reads
    // Mail bodies in 7-bit JIS: their kanji bytes would read as addresses.
    JisStretchesToSjis(Block);
    return true;
}

bool TInputText::NextRawBlock(std::string& Block, int64_t& Offset) {
    // The block's own buffer is kept: a fresh one for every block would cost the kernel
    // a page fault for each of its pages.
    Block.assign(Carry);
    Carry.clear();
    while (Block.size() < BlockBytes && ReadMore(Block)) {
    }
    Offset = HandedOut;
    for (;;) {
        const std::size_t Cut = LastLineEnd(Block, Ended);
        if (Cut != std::string_view::npos) {
            Carry.assign(Block, Cut);
            Block.resize(Cut);
            break;
        }
        if (Ended) {
            if (Block.empty())
                return false;
            break; // the last line, without an end
        }
        ReadMore(Block);
    }
    HandedOut += static_cast<int64_t>(Block.size());
    return true;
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
