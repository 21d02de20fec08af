/*
 * Pins down how TXMLTag reads and writes element text and attributes. GetText and ReadText, given
 * a parent and a name or a node alone, return the first text child that is not layout, and
 * ReadText falls back to a default. SetText reuses an existing element and overwrites its first
 * text child, while AppendElement always adds a new element. A leading "%" on a name is accepted
 * and dropped. Attributes exist only on elements, and a null node gives nullopt or a false node.
 */
#include "quellar/db/UnitXMLTag.h"
#include "tests/quellar/db/StoreFileKit.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

TEST(XMLGetText, SkipsLayoutOnlyTextNodes) {
    TXMLTag Store;
    // "\n" + ideographic space (0x81 0x40) + blanks is layout; "  " alone is a value.
    LoadXML(Store, "<ROOT>"
                   "<a>\n   <x/>value</a>"
                   "<b>\n\x81\x40 <x/>\n<x/>last</b>"
                   "<c><x/></c>"
                   "<d>  <x/>later</d>"
                   "<e>\n\n<x/>later</e>"
                   "<f><![CDATA[cd]]></f>"
                   "</ROOT>");
    const TXMLNode Root = Store.FindRoot();
    // The cases show the layout test is not "whitespace only". A line feed followed by blanks, or
    // standing alone, is skipped in a and b, yet two bare line feeds in e are returned as the
    // text. An element with a child but no text reads as nullopt, and CDATA counts as text.
    const struct {
        std::string_view Name;
        std::optional<std::string> Expected;
    } Cases[] = {
        {"a", "value"}, {"b", "last"}, {"c", std::nullopt},       {"d", "  "},
        {"e", "\n\n"},  {"f", "cd"},   {"missing", std::nullopt},
    };
    // Each name is read twice, by name under the root and through the node FindPath gives, and
    // both lookups must agree, including for a name with no element.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Name));
        EXPECT_EQ(Store.GetText(Root, Case.Name), Case.Expected);
        EXPECT_EQ(Store.GetText(Store.FindPath(Root, {Case.Name})), Case.Expected);
    }
    // ReadText gives the default wherever GetText would give nullopt, as for c, which has a child
    // element but no text.
    EXPECT_EQ(Store.ReadText(Root, "c", "default"), "default");
    // The "%" is dropped before the lookup, so "%a" reads the element a.
    EXPECT_EQ(Store.ReadText(Root, "%a", "default"), "value");
    EXPECT_EQ(Store.GetText(TXMLNode()), std::nullopt);
}

TEST(XMLSetText, TargetsAndTextNodes) {
    TXMLTag Store;
    const TXMLNode Root = Store.ForceRoot();
    // SetText returns the element it wrote, and "%info" makes an element named "info".
    const TXMLNode Info = Store.SetText(Root, "one", "%info");
    EXPECT_STREQ(Info.name(), "info");
    EXPECT_EQ(Store.SetText(Root, "two", "info"), Info); // the same element, its text replaced
    // There is one child after two writes: the second value overwrote the first text node instead
    // of adding another.
    EXPECT_EQ(TXMLTag::CountChildren(Info), 1);
    EXPECT_EQ(Store.ReadText(Root, "info", ""), "two");
    // No value: the element is made but gets no text.
    const TXMLNode Empty = Store.SetText(Root, std::nullopt, "empty");
    EXPECT_TRUE(Empty);
    EXPECT_EQ(TXMLTag::CountChildren(Empty), 0);
    // An empty name writes the node's own text.
    Store.SetText(Empty, "own", "");
    EXPECT_EQ(Store.ReadText(Empty, "", ""), "own");
    // A null parent gives a false node whether the name is empty or not.
    EXPECT_FALSE(Store.SetText(TXMLNode(), "x", ""));
    EXPECT_FALSE(Store.SetText(TXMLNode(), "x", "name"));
}

TEST(XMLSetText, ReplacesTheFirstTextChildEvenWhenItIsLayout) {
    TXMLTag Store;
    LoadXML(Store, "<ROOT><a>\n <x/>old</a></ROOT>");
    // The first text child is the layout node, so SetText overwrites it and not the "old" text
    // that a read would have returned.
    const TXMLNode A = Store.SetText(Store.FindRoot(), "new", "a");
    EXPECT_EQ(std::string(A.first_child().value()), "new");
    // The first text child is no longer layout, so the own-text read stops at it.
    EXPECT_EQ(Store.ReadText(A, "", ""), "new");
}

TEST(XMLAppendElement, AlwaysNew) {
    TXMLTag Store;
    const TXMLNode Root = Store.ForceRoot();
    const TXMLNode First = Store.AppendElement(Root, "1", "n");
    // "%n" names the same element as "n", yet a second one is made; with a nullopt value it gets
    // no text.
    const TXMLNode Second = Store.AppendElement(Root, std::nullopt, "%n");
    EXPECT_NE(First, Second);
    EXPECT_EQ(TXMLTag::CountChildren(Root, "n"), 2);
    EXPECT_EQ(TXMLTag::CountChildren(Second), 0);
    // With an empty name the text goes onto First itself. Unlike SetText, it adds a second text
    // node, hence two children.
    EXPECT_EQ(Store.AppendElement(First, "2", ""), First);
    EXPECT_EQ(TXMLTag::CountChildren(First), 2);
    EXPECT_FALSE(Store.AppendElement(TXMLNode(), "1", ""));
}

TEST(XMLAttr, OnlyElementsHaveAttributesAndANullValueCreatesNone) {
    TXMLTag Store;
    LoadXML(Store, "<ROOT use=\"SPAM\">text</ROOT>");
    const TXMLNode Root = Store.FindRoot();
    EXPECT_EQ(TXMLTag::GetAttr(Root, "use"), "SPAM");
    EXPECT_EQ(TXMLTag::GetAttr(Root, "none"), std::nullopt);
    EXPECT_EQ(TXMLTag::ReadAttr(Root, "none", "dflt"), "dflt");
    // A text node carries no attributes, so the lookup gives nullopt rather than failing.
    EXPECT_EQ(TXMLTag::GetAttr(Root.first_child(), "use"), std::nullopt); // a text node
    EXPECT_EQ(TXMLTag::GetAttr(TXMLNode(), "use"), std::nullopt);

    EXPECT_TRUE(TXMLTag::SetAttr(Root, "HAM", "use"));
    EXPECT_EQ(TXMLTag::ReadAttr(Root, "use", ""), "HAM");
    EXPECT_TRUE(TXMLTag::SetAttr(Root, "1", "n"));
    EXPECT_EQ(TXMLTag::ReadAttr(Root, "n", ""), "1");
    // Without a value an existing attribute is returned as it is; none is made.
    EXPECT_EQ(TXMLTag::SetAttr(Root, std::nullopt, "use").value(), std::string("HAM"));
    // With no value and no such attribute the result is false and nothing is added.
    EXPECT_FALSE(TXMLTag::SetAttr(Root, std::nullopt, "other"));
    // On a text or null node SetAttr returns false, while a name containing a space throws
    // EXMLStructureError.
    EXPECT_FALSE(TXMLTag::SetAttr(Root.first_child(), "x", "use"));
    EXPECT_FALSE(TXMLTag::SetAttr(TXMLNode(), "x", "use"));
    EXPECT_THROW(TXMLTag::SetAttr(Root, "x", "bad name"), EXMLStructureError);
}

TEST(XMLBytes, HighBytesPassThroughUnchanged) {
    // Every byte from 0x80 to 0xFF, in text, in an attribute and in an element name: the
    // parser must neither convert nor reject them.
    std::string High;
    for (int c = 0x80; c <= 0xFF; ++c)
        High.push_back(static_cast<char>(c));
    TXMLTag Store;
    // The element name is made of high bytes too, and ReadText must find it by the same bytes.
    LoadXML(Store, "<ROOT><t a=\"" + High + "\">" + High +
                       "</t><\x8e\xa6\x88\xea>x</\x8e\xa6\x88\xea></ROOT>");
    const TXMLNode T = Store.FindPath(Store.FindRoot(), {"t"});
    EXPECT_EQ(Store.GetText(T), High);
    EXPECT_EQ(TXMLTag::GetAttr(T, "a"), High);
    EXPECT_EQ(Store.ReadText(Store.FindRoot(), "\x8e\xa6\x88\xea", ""), "x");
}

} // namespace
