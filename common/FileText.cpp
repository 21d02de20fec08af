/*
 * Turns an open file into a text stream. The first Read looks at the first two bytes to tell plain
 * from UTF-16. A plain file is handed out as it is: the bytes already looked at come first, then
 * direct reads. A UTF-16 file is read in chunks, decoded into code units and converted to
 * Shift_JIS into Made, which is handed out from MadeAt. FileBytes and TextBytes count both sides
 * so that FileOffset can map back.
 */
#include "common/FileText.h"

#include "common/CodePage.h"
#include "common/LibFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t Utf16ReadSize = 1u << 16;

bool IsHighSurrogate(char16_t Unit) {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}

} // namespace

TFileText::TFileText(int Fd, std::string FileName) : Fd(Fd), Name(std::move(FileName)) {}

std::size_t TFileText::ReadFile(char* Into, std::size_t Count) {
    ssize_t Got;
    do
        Got = ::read(Fd, Into, Count);
    while (Got < 0 && errno == EINTR);
    if (Got < 0)
        RaiseFileError("ファイルを読み込めません。", Name, errno);
    FileBytes += Got;
    return static_cast<std::size_t>(Got);
}

// The mark is two bytes; a read may give fewer (a pipe).
void TFileText::Decide() {
    char Head[2];
    std::size_t Got = 0;
    // Part starts at 1 only to enter the loop; a read of 0 ends it, so a one-byte file leaves Got
    // at 1 and is plain.
    for (std::size_t Part = 1; Got < 2 && Part > 0; Got += Part)
        Part = ReadFile(Head + Got, 2 - Got);
    const std::string_view Start(Head, Got);
    Order = Start == "\xFF\xFE" ? TOrder::Little : Start == "\xFE\xFF" ? TOrder::Big : TOrder::None;
    if (Order == TOrder::None) {
        // Only a plain file keeps these bytes; a UTF-16 mark is dropped.
        Made.assign(Start);
        TextBytes += static_cast<int64_t>(Got);
    }
}

bool TFileText::ConvertMore(std::size_t Count) {
    std::string Bytes = std::move(Cut);
    Cut.clear();
    const std::size_t Old = Bytes.size();
    // Reads at least 64 KiB, even for a small Count, so conversion runs on large chunks.
    Bytes.resize(Old + std::max(Count, Utf16ReadSize));
    const std::size_t Got = ReadFile(Bytes.data() + Old, Bytes.size() - Old);
    Bytes.resize(Old + Got);
    const bool Ended = Got == 0;
    std::u16string Units(Bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < Units.size(); ++i) {
        const unsigned First = static_cast<unsigned char>(Bytes[2 * i]);
        const unsigned Second = static_cast<unsigned char>(Bytes[2 * i + 1]);
        Units[i] = static_cast<char16_t>(Order == TOrder::Little ? First | Second << 8
                                                                 : First << 8 | Second);
    }
    // With 5 bytes read: 2 units and 1 byte kept; if the second unit is a high surrogate, 3 bytes
    // are kept and 1 unit converted.
    std::size_t Keep = Bytes.size() % 2;
    // A pair cut by the read waits for its second half, unless the file has ended.
    if (!Ended && !Units.empty() && IsHighSurrogate(Units.back())) {
        Units.pop_back();
        Keep += 2;
    }
    if (!Ended)
        Cut.assign(Bytes, Bytes.size() - Keep);
    std::string Text = Utf16ToSjis(Units);
    if (Ended && Keep > 0)
        Text += '?'; // half a code unit at the end of the file
    TextBytes += static_cast<int64_t>(Text.size());
    // Text already handed out is dropped first, so Made holds only what is still owed.
    Made.erase(0, MadeAt);
    MadeAt = 0;
    Made += Text;
    return !Ended;
}

std::size_t TFileText::HandOut(char* Into, std::size_t Count) {
    const std::size_t Part = std::min(Count, Made.size() - MadeAt);
    std::memcpy(Into, Made.data() + MadeAt, Part);
    MadeAt += Part;
    return Part;
}

std::size_t TFileText::Read(char* Into, std::size_t Count) {
    if (Order == TOrder::Undecided)
        Decide();
    if (Order == TOrder::None) {
        std::size_t Given = HandOut(Into, Count);
        if (Given < Count) {
            const std::size_t Got = ReadFile(Into + Given, Count - Given);
            TextBytes += static_cast<int64_t>(Got);
            Given += Got;
        }
        return Given;
    }
    // A chunk may convert to nothing (only a cut pair), so reading goes on until text comes or the
    // file ends.
    while (MadeAt == Made.size() && ConvertMore(Count)) {
    }
    return HandOut(Into, Count);
}

int64_t TFileText::FileOffset(int64_t TextOffset) const {
    if (Order != TOrder::Little && Order != TOrder::Big)
        return TextOffset;
    if (TextBytes <= 0 || TextOffset >= TextBytes)
        return FileBytes;
    // With 1000 file bytes read and 600 text bytes made, text offset 300 maps to 500.
    return static_cast<int64_t>(static_cast<double>(TextOffset) * static_cast<double>(FileBytes) /
                                static_cast<double>(TextBytes));
}
