// One XML document in memory with a small, path-based way to read and change it; the
// file form of both databases of Quellar. Texts are Shift_JIS and are held as bytes, as
// they are: Shift_JIS trail bytes (0x40 and above) never look like XML markup.
//
// Nodes are pugixml handles; they stay valid while their node is in the XML document, until
// DeletePath removes it or Clear / LoadFromFile replaces the XML document.
#pragma once

#include "quellar/db/XMLErrors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

using TXMLNode = pugi::xml_node;

// Character data, plain or CDATA: the nodes that hold an element's text.
inline bool IsTextNode(TXMLNode Node) {
    return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
}
// A list of child-element names, each taken through NormalizeName.
using TXMLPath = std::vector<std::string_view>;

// One or two leading percent signs are dropped; a slash among the first two characters
// stays (and is no element name, so it never matches).
std::string NormalizeName(std::string_view Name);

class TXMLTag {
public:
    TXMLTag();
    virtual ~TXMLTag() = default;
    TXMLTag(const TXMLTag&) = delete;
    TXMLTag& operator=(const TXMLTag&) = delete;

    // A new empty document; every node handed out before is gone.
    virtual void Clear();
    // Replaces the XML document with the one in FileName (UTF-8), plain or compressed. After
    // a failure the XML document is empty. Raises EFileError, EXMLEncryptionFormatError or
    // EXMLParseError.
    void LoadFromFile(const std::string& FileName);
    // Replaces the XML document with the one in Text, parsed from a copy. Raises
    // EXMLParseError; the XML document is empty then.
    void LoadFromText(std::string_view Text);
    // Writes the XML document as plain XML to FileName (UTF-8), replacing the file only
    // once all of it was written. Raises EFileError.
    void SaveToFile(const std::string& FileName) const;
    // The whole text SaveToFile would write.
    std::string SaveToText() const;
    // 0 to 100 while LoadFromFile walks the parsed document; 0 at other times.
    int GetProgress() const;

    pugi::xml_document& GetDocument() { return Document; }
    const std::string& GetEncoding() const { return Encoding; }
    const std::string& GetRootName() const { return RootName; }
    void SetEncoding(std::string_view Name) { Encoding = Name; }
    void SetRootName(std::string_view Name) { RootName = Name.empty() ? "ROOT" : Name; }

    TXMLNode FindRoot();
    TXMLNode ForceRoot();
    TXMLNode FindPath(TXMLNode Node, const TXMLPath& Path) const;
    TXMLNode ForcePath(TXMLNode Node, const TXMLPath& Path);
    TXMLNode AddPath(TXMLNode Node, const TXMLPath& Path);
    void DeletePath(TXMLNode Node, const TXMLPath& Path);
    static TXMLNode NextSameName(TXMLNode Node);
    static int NodeDepth(TXMLNode Node);
    // With an empty name every child node of any kind counts, text nodes included.
    static int CountChildren(TXMLNode Node, std::string_view Name = {});
    // A deep copy of Source (of any document) appended to Parent, renamed when NewName is
    // given; null when either is null.
    TXMLNode ImportNode(TXMLNode Parent, TXMLNode Source, std::string_view NewName = {});

    // The first text child whose value, trimmed of spaces and ideographic spaces, is not
    // a lone line feed; of the child Name when a name is given.
    std::optional<std::string> GetText(TXMLNode Node, std::string_view Name = {}) const;
    // GetText's value in place, valid until the node changes.
    std::optional<std::string_view> TextView(TXMLNode Node, std::string_view Name = {}) const;
    // A text node's value unless it is layout only (a line break between elements).
    static std::optional<std::string_view> TextOf(TXMLNode Text);
    std::string ReadText(TXMLNode Node, std::string_view Name, std::string_view Default) const;
    TXMLNode SetText(TXMLNode Node, std::optional<std::string_view> Value, std::string_view Name);
    TXMLNode AppendElement(TXMLNode Node, std::optional<std::string_view> Value,
                           std::string_view Name);
    static std::optional<std::string> GetAttr(TXMLNode Node, std::string_view Name);
    static std::string ReadAttr(TXMLNode Node, std::string_view Name, std::string_view Default);
    // Null when the node is not an element, or when no value is given and the attribute
    // does not exist (an attribute never lives outside its element here).
    static pugi::xml_attribute SetAttr(TXMLNode Node, std::optional<std::string_view> Value,
                                       std::string_view Name);

protected:
    // Sets the hooks of a fresh document; Clear calls it.
    virtual void InitHandlers() {}
    // Called after a successful parse for every child of the root element, in document
    // order, while GetProgress tells how far the walk is (the cache shows it).
    std::function<void(TXMLNode Node, int Depth)> OnNodeInserted;

private:
    void Parse(const std::string& FileName);
    void NotifyInserted();

    pugi::xml_document Document;
    std::string Encoding = "Shift_JIS";
    std::string RootName = "ROOT";
    // Where the load walk stands: offset of the node being reported, size of the text.
    int64_t LoadPosition = 0;
    int64_t LoadSize = 0;
};

} // namespace quellar
