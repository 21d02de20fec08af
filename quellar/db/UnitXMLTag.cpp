#include "quellar/db/UnitXMLTag.h"

#include "common/CodePage.h"
#include "quellar/db/XMLSource.h"
#include "quellar/db/XMLWriter.h"

#include <algorithm>

namespace quellar {

namespace {

// Whitespace-only text, comments and processing instructions are nodes of their own, as
// the store's users count and skip them; no encoding conversion, so Shift_JIS bytes stay.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

} // namespace

std::string NormalizeName(std::string_view Name) {
    std::string Result;
    std::size_t i = 0;
    for (; i < Name.size() && i < 2 && (Name[i] == '%' || Name[i] == '/'); ++i)
        if (Name[i] == '/')
            Result += '/';
    Result.append(Name.substr(i));
    return Result;
}

TXMLTag::TXMLTag() {
    InitHandlers(); // the base's: a subclass sets its own hooks in its constructor
}

void TXMLTag::Clear() {
    Document.reset();
    OnNodeInserted = nullptr;
    InitHandlers();
}

void TXMLTag::LoadFromFile(const std::string& FileName) {
    Clear();
    try {
        Parse(FileName);
        NotifyInserted();
    } catch (...) {
        LoadPosition = LoadSize = 0;
        Document.reset();
        throw;
    }
    LoadPosition = LoadSize = 0;
}

void TXMLTag::Parse(const std::string& FileName) {
    TXMLSourceBuffer Source;
    ReadStoreFile(FileName, Source);
    const std::size_t Size = Source.Size();
    // The XML document takes the buffer over and parses it where it lies.
    const pugi::xml_parse_result Result = Document.load_buffer_inplace_own(
        Source.Release(), Size, kParseOptions, pugi::encoding_utf8);
    if (Result) {
        LoadSize = static_cast<int64_t>(Size);
        return;
    }
    // The parse has changed the buffer in place; positions come from a fresh read.
    TXMLSourceBuffer Original;
    ReadStoreFile(FileName, Original);
    const TTextPosition At =
        PositionOfOffset(Original.View(), static_cast<std::size_t>(Result.offset));
    TParseDiagnostic Diagnostic;
    Diagnostic.Severity = 2;
    Diagnostic.Uri = "file://" + Utf8ToSjis(FileName);
    Diagnostic.StartLine = Diagnostic.EndLine = At.Line;
    Diagnostic.StartColumn = Diagnostic.EndColumn = At.Column;
    Diagnostic.Code = static_cast<int>(Result.status);
    throw EXMLParseError(std::move(Diagnostic));
}

void TXMLTag::LoadFromText(std::string_view Text) {
    Clear();
    const pugi::xml_parse_result Result =
        Document.load_buffer(Text.data(), Text.size(), kParseOptions, pugi::encoding_utf8);
    if (Result)
        return;
    Document.reset();
    const TTextPosition At = PositionOfOffset(Text, static_cast<std::size_t>(Result.offset));
    TParseDiagnostic Diagnostic;
    Diagnostic.Severity = 2;
    Diagnostic.StartLine = Diagnostic.EndLine = At.Line;
    Diagnostic.StartColumn = Diagnostic.EndColumn = At.Column;
    Diagnostic.Code = static_cast<int>(Result.status);
    throw EXMLParseError(std::move(Diagnostic));
}

void TXMLTag::NotifyInserted() {
    if (!OnNodeInserted)
        return;
    const TXMLNode Root = FindRoot();
    for (const pugi::xml_node Child : Root.children()) {
        LoadPosition = std::max<int64_t>(Child.offset_debug(), 0);
        OnNodeInserted(Child, 2);
    }
}

int TXMLTag::GetProgress() const {
    if (LoadSize <= 0)
        return 0;
    return static_cast<int>(LoadPosition * 100 / LoadSize);
}

void TXMLTag::SaveToFile(const std::string& FileName) const {
    WriteXMLFile(Document, Encoding, FileName);
}

std::string TXMLTag::SaveToText() const {
    return XMLText(Document, Encoding);
}

} // namespace quellar
