/*
 * Builds the messages of the store's XML exceptions. A parse diagnostic becomes one line made of
 * severity word, file name, optional position, the parser's code and a related name if any.
 * PositionOfOffset turns a byte offset in Shift_JIS text into the 1-based line and character
 * column that such messages use.
 */
#include "quellar/db/XMLErrors.h"

#include "common/CodePage.h"
#include "common/LibStr.h"

#include <algorithm>
#include <cstdio>

namespace quellar {

EXMLEncryptionFormatError::EXMLEncryptionFormatError()
    : std::runtime_error(Sjis("XMLファイルの形式に誤りがあります。")) {}

namespace {

const char* SeverityWord(int Severity) {
    // 0 and 1 are named; every other value, including the default 2, is reported as fatal.
    switch (Severity) {
    case 0:
        return "Warning";
    case 1:
        return "Error";
    default:
        return "Fatal Error";
    }
}

std::string PositionText(const TParseDiagnostic& D) {
    char Text[64];
    // An EndLine of -1 means no position. The empty result makes FormatParseError drop the
    // parentheses.
    if (D.EndLine == -1)
        return std::string();
    if (D.StartLine == D.EndLine && D.StartColumn == D.EndColumn)
        std::snprintf(Text, sizeof Text, "%d:%d", D.EndLine, D.EndColumn);
    else if (D.StartLine == D.EndLine)
        std::snprintf(Text, sizeof Text, "%d:%d-%d", D.EndLine, D.StartColumn, D.EndColumn);
    else
        std::snprintf(Text, sizeof Text, "%d:%d-%d:%d", D.StartLine, D.StartColumn, D.EndLine,
                      D.EndColumn);
    return Text;
}

} // namespace

std::string FormatParseError(const TParseDiagnostic& D) {
    const std::string File = D.Uri.substr(D.Uri.rfind('/') + 1); // npos + 1 is 0
    const std::string Position = PositionText(D);
    const std::string Code = "Error #" + std::to_string(D.Code);
    std::string Related;
    // A related declaration name is preferred, and a related node name is used only when no
    // declaration is given.
    if (!D.RelatedDecl.empty())
        Related = " -- AS-NodeName: " + D.RelatedDecl;
    else if (!D.RelatedNode.empty())
        Related = " -- NodeName: " + D.RelatedNode;
    std::string Message = std::string("[") + SeverityWord(D.Severity) + "] " + File;
    if (!Position.empty())
        Message += "(" + Position + ")";
    return Message + ": " + Code + Related;
}

EXMLParseError::EXMLParseError(TParseDiagnostic Diagnostic)
    : std::runtime_error(FormatParseError(Diagnostic)), Details(std::move(Diagnostic)) {}

TTextPosition PositionOfOffset(std::string_view Text, std::size_t Offset) {
    // An offset past the end is clamped, so it gives the position just after the last character.
    Offset = std::min(Offset, Text.size());
    TTextPosition Position;
    std::size_t LineStart = 0;
    for (std::size_t i = 0; i < Offset; ++i) {
        const char c = Text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) {
            ++Position.Line;
            LineStart = i + 1;
        }
    }
    Position.Column = 1 + JLength(Text.substr(LineStart, Offset - LineStart));
    return Position;
}

} // namespace quellar
