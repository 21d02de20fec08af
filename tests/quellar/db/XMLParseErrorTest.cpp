/*
 * Checks how parse diagnostics become messages and exceptions. FormatParseError builds "[severity]
 * name(position): Error #code" and an optional related-name suffix, and PositionOfOffset turns a
 * byte offset into a 1-based line and a column that counts a double-byte character as one. The
 * last test ties these together: a real file that pugixml rejects must raise EXMLParseError whose
 * diagnostic keeps the pugixml status and whose message names only the file's base name.
 */
#include "common/LibFile.h"
#include "quellar/db/UnitXMLTag.h"
#include "tests/quellar/db/StoreFileKit.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <unistd.h>

using namespace quellar;

namespace {

// The Uri is a full file URI, but every expected message shows only the part after the last slash.
TEST(ParseErrorMessage, ThePositionIsWrittenAsShortAsItCanBe) {
    TParseDiagnostic D;
    D.Uri = "file:///home/user/quellar/DbCache.xdb";
    D.Code = 14;
    // Severity 2, 1 and 0 print as Fatal Error, Error and Warning. One line and one column print
    // as "3:5", one line with two columns as "3:5-9", and two lines as "2:4-3:9". Positions of -1
    // drop the parentheses altogether.
    const struct {
        int Severity, StartLine, StartColumn, EndLine, EndColumn;
        const char* Expected;
    } Cases[] = {
        {.Severity = 2,
         .StartLine = 3,
         .StartColumn = 5,
         .EndLine = 3,
         .EndColumn = 9,
         .Expected = "[Fatal Error] DbCache.xdb(3:5-9): Error #14"},
        {.Severity = 2,
         .StartLine = 3,
         .StartColumn = 5,
         .EndLine = 3,
         .EndColumn = 5,
         .Expected = "[Fatal Error] DbCache.xdb(3:5): Error #14"},
        {.Severity = 1,
         .StartLine = 2,
         .StartColumn = 4,
         .EndLine = 3,
         .EndColumn = 9,
         .Expected = "[Error] DbCache.xdb(2:4-3:9): Error #14"},
        {.Severity = 0,
         .StartLine = -1,
         .StartColumn = -1,
         .EndLine = -1,
         .EndColumn = -1,
         .Expected = "[Warning] DbCache.xdb: Error #14"},
    };
    // D is reused, so each case must set all five fields; Uri and Code stay fixed.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        D.Severity = Case.Severity;
        D.StartLine = Case.StartLine;
        D.StartColumn = Case.StartColumn;
        D.EndLine = Case.EndLine;
        D.EndColumn = Case.EndColumn;
        EXPECT_EQ(FormatParseError(D), Case.Expected);
    }
}

// With only RelatedNode set, the suffix is "NodeName: info". Once RelatedDecl is also set, it
// replaces that with "AS-NodeName: ROOT". The exception's what() must be exactly the formatted
// text.
TEST(ParseErrorMessage, ARelatedDeclarationWinsOverARelatedNode) {
    TParseDiagnostic D;
    D.Uri = "DbCache.xdb"; // no slash: the whole identifier
    D.Code = 3;
    D.StartLine = D.EndLine = 1;
    D.StartColumn = D.EndColumn = 2;
    D.RelatedNode = "info";
    EXPECT_EQ(FormatParseError(D), "[Fatal Error] DbCache.xdb(1:2): Error #3 -- NodeName: info");
    D.RelatedDecl = "ROOT";
    EXPECT_EQ(FormatParseError(D), "[Fatal Error] DbCache.xdb(1:2): Error #3 -- AS-NodeName: ROOT");
    EXPECT_EQ(EXMLParseError(D).what(), FormatParseError(D));
}

TEST(ParseErrorPosition, LinesAndShiftJisColumns) {
    const struct {
        std::string_view Text;
        std::size_t Offset;
        int Line, Column;
    } Cases[] = {
        {"abc", 0, 1, 1},
        {"abc", 2, 1, 3},
        {"a\r\nbc", 4, 2, 2},
        {"a\nb\rc", 4, 3, 1},
        {"\x95\x5c\x95\x5cx", 4, 1, 3}, // two double-byte characters before it
        {"ab", 99, 1, 3},
        {"\x95", 1, 1, 2}, // a lone lead byte at the end
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << Case.Offset << " in " << Case.Text);
        const TTextPosition At = PositionOfOffset(Case.Text, Case.Offset);
        EXPECT_EQ(At.Line, Case.Line);
        EXPECT_EQ(At.Column, Case.Column);
    }
}

TEST(ParseErrorFromFile, NamesFileLineAndPugixmlStatus) {
    const TScratchFolder Folder;
    const std::string Name = Folder / "DbCache.xdb";
    WriteBytes(Name, "<ROOT>\r\n<a>\r\n\x95\x5c<b></a></ROOT>");
    TXMLTag Store;
    try {
        Store.LoadFromFile(Name);
        // Reached only if the load did not throw; any exception other than EXMLParseError escapes
        // and fails the test.
        ADD_FAILURE() << "loaded";
    } catch (const EXMLParseError& E) {
        EXPECT_EQ(E.Diagnostic().Code, pugi::status_end_element_mismatch);
        // Column 7 is the name in "</a>", counting the double-byte character as one.
        EXPECT_EQ(std::string(E.what()), "[Fatal Error] DbCache.xdb(3:7): Error #" +
                                             std::to_string(pugi::status_end_element_mismatch));
    }
}

} // namespace
