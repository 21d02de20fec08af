#define PCRE2_CODE_UNIT_WIDTH 8
#include "tavrine/TRegExp.h"

#include "common/CodePage.h"
#include "common/LibStr.h"

#include <pcre2.h>

namespace tavrine {

// Named, not anonymous: TRegExp::TImpl, a class the whole program sees, holds these types.
namespace pcre_handles {

struct TCodeDeleter {
    void operator()(pcre2_code* C) const { pcre2_code_free(C); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* M) const { pcre2_match_data_free(M); }
};
struct TCompileContextDeleter {
    void operator()(pcre2_compile_context* C) const { pcre2_compile_context_free(C); }
};
struct TMatchContextDeleter {
    void operator()(pcre2_match_context* C) const { pcre2_match_context_free(C); }
};
struct TJitStackDeleter {
    void operator()(pcre2_jit_stack* S) const { pcre2_jit_stack_free(S); }
};

using TCodePtr = std::unique_ptr<pcre2_code, TCodeDeleter>;
using TMatchDataPtr = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;

// The JavaScript family: \u and \x forms, a back reference to an unset group matches the
// empty string, [] and [^] are allowed.
constexpr uint32_t JavaScriptOptions = PCRE2_MULTILINE | PCRE2_ALT_BSUX |
                                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                                       PCRE2_NEVER_BACKSLASH_C;

struct TCompiled {
    TCodePtr Code;
    TMatchDataPtr Data;
    bool Jit = false;
};

bool Compile(std::string_view Utf8, uint32_t Options, pcre2_compile_context* Context,
             TCompiled& Out) {
    int Error = 0;
    PCRE2_SIZE Offset = 0;
    TCodePtr Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Utf8.data()), Utf8.size(), Options,
                                &Error, &Offset, Context));
    if (!Code)
        return false;
    TMatchDataPtr Data(pcre2_match_data_create_from_pattern(Code.get(), nullptr));
    if (!Data)
        throw std::bad_alloc();
    Out.Jit = pcre2_jit_compile(Code.get(), PCRE2_JIT_COMPLETE) == 0;
    Out.Code = std::move(Code);
    Out.Data = std::move(Data);
    return true;
}

} // namespace pcre_handles

using namespace pcre_handles;

namespace {

std::string Echoed(std::string_view Pattern) {
    std::string Head = JLeft(Pattern, kEchoedPatternChars);
    return Head.size() < Pattern.size() ? Head + "..." : Head;
}

} // namespace

ERegExpError::ERegExpError(std::string_view Pattern, TKind Kind)
    : std::runtime_error((Kind == TooComplex ? Sjis("検索条件が複雑すぎて、検索を終えられません：")
                                             : Sjis("検索条件：")) +
                         Echoed(Pattern)),
      Why(Kind) {}

namespace {

// True when Pattern may hold something that looks at the text around a match. Read from
// the text without parsing it, so an escaped or bracketed form counts too: a false alarm
// only costs speed.
bool LooksBeyondItsMatch(std::string_view Pattern) {
    static constexpr std::string_view Forms[] = {"(?=", "(?!", "(?<=", "(?<!", "(?(", "(*",
                                                 "\\A", "\\z", "\\Z",  "\\G",  "\\K"};
    for (const std::string_view Form : Forms)
        if (Pattern.find(Form) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

struct TRegExp::TImpl {
    TCompiled Utf8;
    TCompiled Ascii; // empty when ASCII text takes the UTF-8 code too
    std::unique_ptr<pcre2_match_context, TMatchContextDeleter> MatchContext;
    std::unique_ptr<pcre2_jit_stack, TJitStackDeleter> JitStack;
};

TRegExp::TRegExp(std::string_view Pattern, bool IgnoreCase, const TRegExpLimits& Limits)
    : Source(Pattern), Impl(std::make_unique<TImpl>()) {
    std::unique_ptr<pcre2_compile_context, TCompileContextDeleter> Context(
        pcre2_compile_context_create(nullptr));
    Impl->MatchContext.reset(pcre2_match_context_create(nullptr));
    if (!Context || !Impl->MatchContext)
        throw std::bad_alloc();
    pcre2_set_newline(Context.get(), PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_match_limit(Impl->MatchContext.get(), Limits.MatchLimit);
    pcre2_set_depth_limit(Impl->MatchContext.get(), Limits.DepthLimit);
    Impl->JitStack.reset(pcre2_jit_stack_create(32 * 1024, Limits.JitStackMax, nullptr));
    if (Impl->JitStack)
        pcre2_jit_stack_assign(Impl->MatchContext.get(), nullptr, Impl->JitStack.get());

    const uint32_t Options = JavaScriptOptions | (IgnoreCase ? PCRE2_CASELESS : 0u);
    const std::string Utf8 = SjisToUtf8(Pattern);
    // The text is converted by us, so it is known to be valid UTF-8.
    if (!Compile(Utf8, Options | PCRE2_UTF | PCRE2_NO_UTF_CHECK, Context.get(), Impl->Utf8))
        throw ERegExpError(Pattern);
    // An ASCII pattern over ASCII text needs no UTF mode; a pattern that names a code
    // point above 0xFF (\u0100) cannot compile that way and keeps the UTF-8 code.
    if (IsAsciiText(Utf8))
        Compile(Utf8, Options, Context.get(), Impl->Ascii);
    LearnNeeds();
    InLine = !LooksBeyondItsMatch(Pattern);
}

namespace {

// The bytes that stand for ASCII character C under any letter case. Empty for a byte
// above 0x7F and for the two letters whose other cases lie outside ASCII (K: the Kelvin
// sign, S: the long s).
std::string AnyCase(uint32_t C) {
    if (C >= 0x80 || C == 'k' || C == 'K' || C == 's' || C == 'S')
        return {};
    std::string Forms(1, static_cast<char>(C));
    if (C >= 'a' && C <= 'z')
        Forms += static_cast<char>(C - 'a' + 'A');
    else if (C >= 'A' && C <= 'Z')
        Forms += static_cast<char>(C - 'A' + 'a');
    return Forms;
}

// The least length of a match in bytes (a character takes at least one), 0 when the
// code does not tell.
std::size_t MinimumMatchBytes(const pcre2_code* Code) {
    uint32_t MinLength = 0;
    if (pcre2_pattern_info(Code, PCRE2_INFO_MINLENGTH, &MinLength) == 0)
        return MinLength;
    return 0;
}

// Marks in Bytes every byte a match may begin with; false when some match may begin with
// a byte that is not ASCII, or the code does not tell.
bool FirstMatchBytes(const pcre2_code* Code, std::array<uint8_t, 256>& Bytes) {
    const uint8_t* Map = nullptr;
    uint32_t FirstType = 0, First = 0;
    pcre2_pattern_info(Code, PCRE2_INFO_FIRSTBITMAP, &Map);
    pcre2_pattern_info(Code, PCRE2_INFO_FIRSTCODETYPE, &FirstType);
    pcre2_pattern_info(Code, PCRE2_INFO_FIRSTCODEUNIT, &First);
    if (Map) {
        bool Known = true;
        for (int B = 0; B < 256 && Known; ++B)
            if (Map[B / 8] & (1u << (B % 8))) {
                Bytes[static_cast<std::size_t>(B)] = 1;
                Known = B < 0x80;
            }
        return Known;
    }
    if (FirstType != 1)
        return false;
    const std::string Forms = AnyCase(First);
    for (const char C : Forms)
        Bytes[static_cast<unsigned char>(C)] = 1;
    return !Forms.empty();
}

// The forms of the ASCII byte every match contains; empty when there is none to tell.
std::string RequiredMatchByte(const pcre2_code* Code) {
    uint32_t LastType = 0, Required = 0;
    pcre2_pattern_info(Code, PCRE2_INFO_LASTCODETYPE, &LastType);
    pcre2_pattern_info(Code, PCRE2_INFO_LASTCODEUNIT, &Required);
    return LastType == 1 ? AnyCase(Required) : std::string();
}

} // namespace

void TRegExp::LearnNeeds() {
    // Read from the UTF-8 code, which covers the case rules of every character; what it
    // says a match needs, the ASCII code needs as well.
    const pcre2_code* Code = Impl->Utf8.Code.get();
    Needs.MinBytes = MinimumMatchBytes(Code);
    std::array<uint8_t, 256> FirstBytes{};
    if (FirstMatchBytes(Code, FirstBytes)) {
        for (int B = 0; B < 256; ++B)
            Needs.Bytes[static_cast<std::size_t>(B)] |= FirstBytes[static_cast<std::size_t>(B)];
        Needs.Wanted |= 1;
    }
    const std::string Required = RequiredMatchByte(Code);
    for (const char C : Required)
        Needs.Bytes[static_cast<unsigned char>(C)] |= 2;
    if (!Required.empty())
        Needs.Wanted |= 2;
}

TRegExp::~TRegExp() = default;

bool TRegExp::SearchesBytes() const {
    return Impl->Ascii.Code != nullptr;
}

bool TRegExp::Find(std::string_view Text, bool Ascii, std::size_t Start, std::size_t& Begin,
                   std::size_t& End) {
    const TCompiled& C = Ascii && Impl->Ascii.Code ? Impl->Ascii : Impl->Utf8;
    const auto* Ptr = reinterpret_cast<PCRE2_SPTR>(Text.data());
    const int Rc = C.Jit ? pcre2_jit_match(C.Code.get(), Ptr, Text.size(), Start, 0, C.Data.get(),
                                           Impl->MatchContext.get())
                         : pcre2_match(C.Code.get(), Ptr, Text.size(), Start, PCRE2_NO_UTF_CHECK,
                                       C.Data.get(), Impl->MatchContext.get());
    if (Rc == PCRE2_ERROR_NOMATCH)
        return false;
    if (Rc < 0)
        throw ERegExpError(Source, ERegExpError::TooComplex); // a limit was reached
    const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(C.Data.get());
    Begin = Vector[0];
    End = Vector[1];
    if (End < Begin) // \K inside a look-ahead: take the match as empty at its end
        Begin = End;
    return true;
}

std::size_t TRegExp::NextStart(std::string_view Text, std::size_t Begin, std::size_t End) {
    if (End > Begin)
        return End;
    // An empty match: go on one character further, never inside a UTF-8 sequence.
    std::size_t Next = End + 1;
    while (Next < Text.size() && (static_cast<unsigned char>(Text[Next]) & 0xC0) == 0x80)
        ++Next;
    return Next;
}

bool TRegExp::Matches(TRegExpSubject& Subject) {
    if (CannotMatch(Subject.Sjis()))
        return false;
    std::size_t Begin, End;
    return Find(Subject.Matched(), Subject.IsAscii(), 0, Begin, End);
}

bool TRegExp::LastMatch(TRegExpSubject& Subject, std::size_t& Position, std::size_t& Length) {
    bool Found = false;
    ForEachMatch(Subject, [&](std::size_t P, std::size_t L) {
        Found = true;
        Position = P;
        Length = L;
    });
    return Found;
}

TRegExpList TRegExp::Search(std::string_view Text, bool All) {
    TRegExpSubject Subject(Text);
    TRegExpList List;
    const auto Add = [&](std::size_t P, std::size_t L) {
        auto& Item = List.NewItem();
        Item.Position = static_cast<int32_t>(P);
        Item.Length = static_cast<int32_t>(L);
        Item.Value.assign(Text.substr(P, L));
    };
    std::size_t Begin, End;
    if (All)
        ForEachMatch(Subject, Add);
    else if (Find(Subject.Matched(), Subject.IsAscii(), 0, Begin, End)) {
        const std::size_t P = Subject.SjisOffset(Begin);
        Add(P, Subject.SjisOffset(End) - P);
    }
    return List;
}

TRegExpList RegExpSearch(std::string_view Text, std::string_view Pattern, unsigned Flags) {
    TRegExp R(Pattern, (Flags & reIgnoreCase) != 0);
    return R.Search(Text, (Flags & reGlobal) != 0);
}

} // namespace tavrine
