// The errors of the XML store. Messages are Shift_JIS.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quellar {

// A compressed store file that does not inflate to exactly its stated length.
class EXMLEncryptionFormatError : public std::runtime_error {
public:
    EXMLEncryptionFormatError();
};

// What the parser reports about a document it cannot read.
struct TParseDiagnostic {
    int Severity = 2;   // 0 warning, 1 error, 2 fatal error
    std::string Uri;    // the XML document's system identifier
    int StartLine = -1; // -1: no position
    int StartColumn = -1;
    int EndLine = -1;
    int EndColumn = -1;
    int Code = 0;            // the parser's own numeric code
    std::string RelatedDecl; // name of a related declaration, or empty
    std::string RelatedNode; // name of a related node, or empty
};

// "[Fatal Error] DbCache.xdb(3:5-9): Error #14" and the variants without a position.
std::string FormatParseError(const TParseDiagnostic& Diagnostic);

// A document the parser rejected; what() is FormatParseError of Diagnostic().
class EXMLParseError : public std::runtime_error {
public:
    explicit EXMLParseError(TParseDiagnostic Diagnostic);
    const TParseDiagnostic& Diagnostic() const { return Details; }

private:
    TParseDiagnostic Details;
};

// A change that would make the XML document unwritable: a second top-level element, text
// beside it, or an element name the reader would not take back.
class EXMLStructureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 1-based line and column (in characters) of a byte offset in a Shift_JIS text. LF, CR LF
// and a lone CR each end a line.
struct TTextPosition {
    int Line = 1;
    int Column = 1;
};
TTextPosition PositionOfOffset(std::string_view Text, std::size_t Offset);

} // namespace quellar
