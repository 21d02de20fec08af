// Finding, creating and removing elements by paths of child-element names.
#include "quellar/db/UnitXMLTag.h"
#include "quellar/db/XMLNames.h"

namespace quellar {

namespace {

// Local alias for FirstChildNamed: the name is cut at its first NUL, an empty name finds nothing,
// and only elements match.
pugi::xml_node FirstChildElement(pugi::xml_node Node, const std::string& Name) {
    return FirstChildNamed(Node, Name);
}

} // namespace

TXMLNode TXMLTag::FindRoot() {
    // A one-step path from the document node, so it finds the top-level element only if that
    // element is named RootName.
    return FindPath(Document, {RootName});
}

TXMLNode TXMLTag::ForceRoot() {
    // If the document already holds a top-level element under another name, AppendChildElement
    // raises EXMLStructureError rather than adding a second one.
    return ForcePath(Document, {RootName});
}

// Each step is normalised and matched against the first child element of that name. A null node
// ends the walk and is returned, and an empty path returns Node itself.
TXMLNode TXMLTag::FindPath(TXMLNode Node, const TXMLPath& Path) const {
    for (const std::string_view Step : Path) {
        if (!Node)
            break;
        Node = FirstChildElement(Node, NormalizeName(Step));
    }
    return Node;
}

// Reuses the first matching child at each step and appends one only where none exists. If a later
// step raises in AppendChildElement, the elements made by earlier steps stay in the tree.
TXMLNode TXMLTag::ForcePath(TXMLNode Node, const TXMLPath& Path) {
    for (const std::string_view Step : Path) {
        if (!Node)
            break;
        const std::string Name = NormalizeName(Step);
        const TXMLNode Next = FirstChildElement(Node, Name);
        Node = Next ? Next : AppendChildElement(Node, Name);
    }
    return Node;
}

// Every step but the last is reused or made as in ForcePath, and the last is always a new element.
// Example: {a, b} on a node that already has a/b yields a second b under the first a. An empty
// path returns Node unchanged.
TXMLNode TXMLTag::AddPath(TXMLNode Node, const TXMLPath& Path) {
    if (!Node || Path.empty())
        return Node;
    Node = ForcePath(Node, TXMLPath(Path.begin(), Path.end() - 1));
    return AppendChildElement(Node, NormalizeName(Path.back()));
}

void TXMLTag::DeletePath(TXMLNode Node, const TXMLPath& Path) {
    Node = FindPath(Node, Path);
    // The document node has no parent and is never removed. A top-level element's parent is the
    // document, so it can be deleted.
    if (!Node || !Node.parent())
        return;
    // pugixml frees a subtree recursively; removing the leaves first keeps any depth safe.
    for (TXMLNode Current = Node; Current != Node || Node.first_child();) {
        if (const TXMLNode Child = Current.first_child()) {
            Current = Child;
            continue;
        }
        TXMLNode Parent = Current.parent();
        Parent.remove_child(Current);
        Current = Parent;
    }
    Node.parent().remove_child(Node);
}

// Text and other non-element nodes give null, since only elements carry a name to match.
TXMLNode TXMLTag::NextSameName(TXMLNode Node) {
    if (Node.type() != pugi::node_element)
        return {};
    return Node.next_sibling(Node.name());
}

// Counts ancestors, including the document node. The document has depth 0, a top-level element 1,
// and a null node 0.
int TXMLTag::NodeDepth(TXMLNode Node) {
    int Depth = 0;
    for (Node = Node.parent(); Node; Node = Node.parent())
        ++Depth;
    return Depth;
}

int TXMLTag::CountChildren(TXMLNode Node, std::string_view Name) {
    int Count = 0;
    // With no name, every child node is counted, including text, comments and other types.
    if (Name.empty()) {
        for (TXMLNode Child = Node.first_child(); Child; Child = Child.next_sibling())
            ++Count;
        return Count;
    }
    // Only elements with the normalised name are counted. A name that normalises to empty finds
    // nothing and counts 0.
    for (TXMLNode Child = FirstChildElement(Node, NormalizeName(Name)); Child;
         Child = NextSameName(Child))
        ++Count;
    return Count;
}

TXMLNode TXMLTag::ImportNode(TXMLNode Parent, TXMLNode Source, std::string_view NewName) {
    if (!Parent || !Source)
        return {};
    const std::string Name = NormalizeName(NewName);
    if (Source.type() == pugi::node_element) {
        // Made under the new name first, so the checks of a new element apply to it.
        // The children are taken as they were, even when Parent lies inside Source.
        const TXMLNode Last = Source.last_child();
        // An empty NewName keeps the source's own name, which still goes through
        // AppendChildElement's checks.
        TXMLNode Copy = AppendChildElement(Parent, Name.empty() ? Source.name() : Name);
        for (const pugi::xml_attribute A : Source.attributes())
            Copy.append_copy(A);
        for (TXMLNode Child = Source.first_child(); Child; Child = Child.next_sibling()) {
            Copy.append_copy(Child);
            // If Parent is Source, Copy becomes Source's last child, after Last. Stopping at Last
            // keeps the loop from copying Copy into itself.
            if (Child == Last)
                break;
        }
        return Copy;
    }
    // Text under the document node never reaches append_copy, because AppendTextChild raises
    // first. Other node types are copied as they are, without these checks.
    if (Source.type() == pugi::node_pcdata || Source.type() == pugi::node_cdata)
        if (Parent.type() == pugi::node_document)
            AppendTextChild(Parent, Source.value()); // raises
    return Parent.append_copy(Source);
}

} // namespace quellar
