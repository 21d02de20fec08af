#include "quellar/db/XMLNames.h"

#include "common/CodePage.h"
#include "quellar/db/XMLErrors.h"

#include <cstring>
#include <string>

namespace quellar {

namespace {

bool IsNameByte(unsigned char c, bool First) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80)
        return true;
    return !First && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

[[noreturn]] void RaiseStructure(std::string_view What, std::string_view Name) {
    throw EXMLStructureError(Sjis(What) + " (" + std::string(Name) + ")");
}

} // namespace

bool IsStoreName(std::string_view Name) {
    if (Name.empty())
        return false;
    for (std::size_t i = 0; i < Name.size(); ++i)
        if (!IsNameByte(static_cast<unsigned char>(Name[i]), i == 0))
            return false;
    return true;
}

pugi::xml_node FirstChildNamed(pugi::xml_node Parent, std::string_view Name) {
    Name = Name.substr(0, Name.find('\0')); // the name as a C string reads it
    if (Name.empty())
        return {}; // elements only: text and comments have no name
    // Every entry is read through here: pugixml's own walk, one call for all the children,
    // with the name terminated on the stack when it is as short as the store's are.
    char Short[32];
    if (Name.size() < sizeof Short) {
        Name.copy(Short, Name.size());
        Short[Name.size()] = '\0';
        return Parent.child(Short);
    }
    return Parent.child(std::string(Name).c_str());
}

void PrefetchElement(pugi::xml_node Node) {
    // A cache entry's records: the element, five parts and their texts, made one after
    // the other by the reader; its text: the reply and the parts after it.
    constexpr int kRecordBytes = 11 * 64;
    constexpr int kTextBytes = 1600;
    constexpr int kLine = 64;
    const auto* Records = reinterpret_cast<const char*>(Node.internal_object());
    if (Records == nullptr)
        return;
    for (int At = 0; At < kRecordBytes; At += kLine)
        __builtin_prefetch(Records + At);
    const char* Text = Node.name();
    for (int At = 0; At < kTextBytes; At += kLine)
        __builtin_prefetch(Text + At);
}

pugi::xml_node AppendChildElement(pugi::xml_node Parent, std::string_view Name) {
    if (!Parent)
        return {};
    if (!IsStoreName(Name))
        RaiseStructure("XMLの要素名に使えない名前です。", Name);
    if (Parent.type() == pugi::node_document &&
        Parent.find_child([](pugi::xml_node Child) { return Child.type() == pugi::node_element; }))
        RaiseStructure("XML文書の最上位要素は一つだけです。", Name);
    return Parent.append_child(std::string(Name).c_str());
}

pugi::xml_node AppendTextChild(pugi::xml_node Parent, std::string_view Value) {
    if (Parent.type() == pugi::node_document)
        RaiseStructure("XML文書の最上位にテキストは置けません。", Value.substr(0, 32));
    pugi::xml_node Text = Parent.append_child(pugi::node_pcdata);
    Text.set_value(Value.data(), Value.size());
    return Text;
}

} // namespace quellar
