// Text files of other programs (UTF-8 logs and mail, lists saved by editors) read as the
// Shift_JIS the engine holds.
//
// A file is judged once, on its first block: a UTF-8 byte-order mark, or valid UTF-8 that
// holds non-ASCII text, makes it a UTF-8 file; any other file reads byte for byte as it
// always did, at no cost. A UTF-8 file is converted by whole lines; from the first line
// that is not UTF-8 on, the rest of the file reads as Shift_JIS, so no byte is lost.
#pragma once

#include <string>
#include <string_view>

class TTextDecoder {
public:
    // Judges the file on the start of its text (more than one line where it has them).
    // A sequence cut by the end of FirstBlock counts as UTF-8.
    void Decide(std::string_view FirstBlock);
    // The file is Shift_JIS already (converted from UTF-16 as it was read): nothing to do.
    void DecideSjis() { Mode = TMode::Sjis; }

    // Brings the file's next whole lines (or a line) to Shift_JIS in place, the byte-order
    // mark dropped from the first. Judges the file on them when Decide was not called.
    void ToSjis(std::string& Lines);

    bool ReadsUtf8() const { return Mode == TMode::Utf8; }

private:
    enum class TMode { Undecided, Sjis, Utf8 };

    void Convert(std::string& Lines);

    TMode Mode = TMode::Undecided;
    bool AtStart = true;
};
