#include "common/TextDecoder.h"

#include "common/CodePage.h"
#include "common/Utf8Text.h"

namespace {

// Where the line holding Pos begins.
std::size_t LineStart(std::string_view Lines, std::size_t Pos) {
    const std::size_t End = Lines.find_last_of("\r\n", Pos == 0 ? 0 : Pos - 1);
    return Pos == 0 || End == std::string_view::npos ? 0 : End + 1;
}

// ASCII reads the same in both encodings, and iconv is slow on it: only the stretches of
// other characters go through the conversion.
std::string Utf8LinesToSjis(std::string_view Utf8) {
    std::string Out;
    Out.reserve(Utf8.size());
    for (std::size_t I = 0; I < Utf8.size();) {
        const std::size_t Other = FindNonAscii(Utf8, I);
        Out.append(Utf8, I, Other - I);
        std::size_t End = Other;
        while (End < Utf8.size() && static_cast<unsigned char>(Utf8[End]) >= 0x80)
            ++End;
        if (End > Other)
            Out += Utf8ToSjis(Utf8.substr(Other, End - Other));
        I = End;
    }
    return Out;
}

} // namespace

void TTextDecoder::Decide(std::string_view FirstBlock) {
    if (FirstBlock.starts_with(Utf8Bom)) {
        Mode = TMode::Utf8;
        return;
    }
    const TUtf8Scan Scan = ScanUtf8(FirstBlock);
    const bool Cut = IsCutUtf8Sequence(FirstBlock.substr(Scan.Valid));
    const bool Whole = Scan.Valid == FirstBlock.size() || Cut;
    Mode = Whole && (Scan.NonAscii || Cut) ? TMode::Utf8 : TMode::Sjis;
}

void TTextDecoder::ToSjis(std::string& Lines) {
    if (Mode == TMode::Undecided)
        Decide(Lines);
    if (Mode == TMode::Sjis)
        return;
    if (AtStart && Lines.starts_with(Utf8Bom))
        Lines.erase(0, Utf8Bom.size());
    AtStart = false;
    Convert(Lines);
}

void TTextDecoder::Convert(std::string& Lines) {
    const TUtf8Scan Scan = ScanUtf8(Lines);
    if (Scan.Valid == Lines.size()) {
        if (Scan.NonAscii)
            Lines = Utf8LinesToSjis(Lines);
        return;
    }
    // Not UTF-8 after all: what came before this line was, the rest is taken as it is.
    Mode = TMode::Sjis;
    const std::size_t Cut = LineStart(Lines, Scan.Valid);
    Lines.replace(0, Cut, Utf8LinesToSjis(std::string_view(Lines).substr(0, Cut)));
}
