// Texts and attributes of elements. Values are Shift_JIS bytes up to the first NUL.
#include "common/CodePage.h"
#include "common/LibStr.h"
#include "quellar/db/UnitXMLTag.h"
#include "quellar/db/XMLNames.h"

namespace quellar {

namespace {

// A line break between elements, possibly indented with blanks and full-width blanks, is
// layout and no value. Read from the front, a reply is told apart at its first byte.
bool IsLayoutOnly(const char* Value) {
    // Read as a C string: most values are told apart at their first byte, and a reply's
    // whole length need not be measured for that.
    bool Break = false;
    for (const char* At = Value; *At != '\0'; ++At) {
        if (At[0] == '\x81' && At[1] == '\x40')
            ++At;
        else if (*At == '\n' && !Break)
            Break = true;
        else if (*At != ' ')
            return false;
    }
    return Break;
}

TXMLNode FirstTextChild(TXMLNode Node) {
    for (TXMLNode Child = Node.first_child(); Child; Child = Child.next_sibling())
        if (IsTextNode(Child))
            return Child;
    return {};
}

} // namespace

std::optional<std::string_view> TXMLTag::TextView(TXMLNode Node, std::string_view Name) const {
    // FindPath's one step, without building a path: entries are read per cached lookup,
    // and their plain names need no normalising copy.
    if (!Name.empty() && Name[0] != '%' && Name[0] != '/')
        Node = FirstChildNamed(Node, Name);
    else if (const std::string Step = NormalizeName(Name); !Step.empty())
        Node = FirstChildNamed(Node, Step);
    for (TXMLNode Child = Node.first_child(); Child; Child = Child.next_sibling())
        if (IsTextNode(Child) && !IsLayoutOnly(Child.value()))
            return std::string_view(Child.value());
    return std::nullopt;
}

std::optional<std::string_view> TXMLTag::TextOf(TXMLNode Text) {
    if (IsTextNode(Text) && !IsLayoutOnly(Text.value()))
        return std::string_view(Text.value());
    return std::nullopt;
}

std::optional<std::string> TXMLTag::GetText(TXMLNode Node, std::string_view Name) const {
    if (const std::optional<std::string_view> Text = TextView(Node, Name))
        return std::string(*Text);
    return std::nullopt;
}

std::string TXMLTag::ReadText(TXMLNode Node, std::string_view Name,
                              std::string_view Default) const {
    std::optional<std::string> Text = GetText(Node, Name);
    return Text ? std::move(*Text) : std::string(Default);
}

TXMLNode TXMLTag::SetText(TXMLNode Node, std::optional<std::string_view> Value,
                          std::string_view Name) {
    const std::string Step = NormalizeName(Name);
    TXMLNode Target = Step.empty() ? Node : FindPath(Node, {Step});
    if (!Target)
        Target = AppendChildElement(Node, Step);
    if (!Target || !Value)
        return Target;
    if (TXMLNode Text = FirstTextChild(Target))
        Text.set_value(Value->data(), Value->size());
    else
        AppendTextChild(Target, *Value);
    return Target;
}

TXMLNode TXMLTag::AppendElement(TXMLNode Node, std::optional<std::string_view> Value,
                                std::string_view Name) {
    const std::string Step = NormalizeName(Name);
    const TXMLNode Target = Step.empty() ? Node : AppendChildElement(Node, Step);
    if (Target && Value)
        AppendTextChild(Target, *Value);
    return Target;
}

std::optional<std::string> TXMLTag::GetAttr(TXMLNode Node, std::string_view Name) {
    if (Node.type() != pugi::node_element)
        return std::nullopt;
    const pugi::xml_attribute A = Node.attribute(std::string(Name).c_str());
    if (!A)
        return std::nullopt;
    return std::string(A.value());
}

std::string TXMLTag::ReadAttr(TXMLNode Node, std::string_view Name, std::string_view Default) {
    std::optional<std::string> Value = GetAttr(Node, Name);
    return Value ? std::move(*Value) : std::string(Default);
}

pugi::xml_attribute TXMLTag::SetAttr(TXMLNode Node, std::optional<std::string_view> Value,
                                     std::string_view Name) {
    if (Node.type() != pugi::node_element)
        return {};
    const std::string Key(Name);
    pugi::xml_attribute A = Node.attribute(Key.c_str());
    if (!Value)
        return A;
    if (!A) {
        if (!IsStoreName(Key))
            throw EXMLStructureError(Sjis("XMLの属性名に使えない名前です。") + " (" + Key + ")");
        A = Node.append_attribute(Key.c_str());
    }
    A.set_value(Value->data(), Value->size());
    return A;
}

} // namespace quellar
