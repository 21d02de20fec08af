/*
 * Tests name normalization and path navigation in TXMLTag. NormalizeName strips leading percent
 * signs before FindPath, ForcePath, AddPath and ImportNode look a name up. Find returns the first
 * match, Force creates only missing steps, and Add always appends a new final step. The fixture
 * keeps whitespace text nodes, which is why child counts include them. Root handling, structural
 * refusals that would make the saved file unreadable, and deep copies between stores or within one
 * store are covered as well.
 */
#include "quellar/db/UnitXMLTag.h"
#include "tests/quellar/db/StoreFileKit.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

// At most two leading '%' go: "%%%a" keeps one. A '%' after a leading slash is dropped too, so
// "/%a" becomes "/a". A '%' anywhere later, as in "a%", stays.
TEST(NormalizeName, DropsUpToTwoLeadingPercentSignsAndKeepsSlashes) {
    const struct {
        std::string_view Name, Expected;
    } Cases[] = {
        {"a", "a"},    {"%a", "a"},   {"%%a", "a"},   {"%%%a", "%a"}, {"/a", "/a"},
        {"%/a", "/a"}, {"/%a", "/a"}, {"//a", "//a"}, {"", ""},       {"%", ""},
        {"a%", "a%"},  {"%%", ""},    {"/", "/"},     {"%%/", "/"},   {"ab%", "ab%"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Name));
        EXPECT_EQ(NormalizeName(Case.Name), Case.Expected);
    }
}

class XMLPath : public ::testing::Test {
protected:
    void SetUp() override {
        // The line breaks and spaces become text nodes under ROOT, four of them.
        LoadXML(Store, "<ROOT>\n <a>1</a>\n <a>2</a>\n <b><c>3</c></b>\n</ROOT>");
    }
    TXMLTag Store;
};

TEST_F(XMLPath, PercentNameAddressesTheSameElementAndSlashNameNone) {
    const TXMLNode Root = Store.FindRoot();
    ASSERT_TRUE(Root);
    // "%%%a" normalizes to "%a", which names no element, so the percent signs are stripped only
    // once, not repeatedly.
    EXPECT_EQ(Store.FindPath(Root, {"%a"}), Store.FindPath(Root, {"a"}));
    EXPECT_EQ(Store.FindPath(Root, {"%%b", "%c"}), Store.FindPath(Root, {"b", "c"}));
    EXPECT_FALSE(Store.FindPath(Root, {"/a"}));
    EXPECT_FALSE(Store.FindPath(Root, {"%%%a"}));
}

TEST_F(XMLPath, FindCountAddAndForceWithTwoSameNamedChildren) {
    const TXMLNode Root = Store.FindRoot();
    // With two "a" children, FindPath yields the first, whose text is "1".
    EXPECT_EQ(Store.ReadText(Store.FindPath(Root, {"a"}), "", "?"), "1");
    EXPECT_EQ(TXMLTag::CountChildren(Root, "a"), 2);
    // AddPath never reuses an existing element; the new one becomes the last child.
    const TXMLNode Added = Store.AddPath(Root, {"a"});
    EXPECT_EQ(TXMLTag::CountChildren(Root, "a"), 3);
    EXPECT_EQ(Root.last_child(), Added);
    // ForcePath returns the existing first match and adds nothing, so the count stays 3.
    EXPECT_EQ(Store.ForcePath(Root, {"a"}), Store.FindPath(Root, {"a"}));
    EXPECT_EQ(TXMLTag::CountChildren(Root, "a"), 3);
    // NextSameName walks siblings of the same name in document order: first, second, then the
    // added one, then null.
    EXPECT_EQ(TXMLTag::NextSameName(TXMLTag::NextSameName(Store.FindPath(Root, {"a"}))), Added);
    EXPECT_FALSE(TXMLTag::NextSameName(Added));
}

TEST_F(XMLPath, ForceAndAddCreateMissingSteps) {
    const TXMLNode Root = Store.FindRoot();
    // A percent in the middle step is normalized like any other, so "%y" creates "y".
    const TXMLNode Deep = Store.ForcePath(Root, {"x", "%y", "z"});
    ASSERT_TRUE(Deep);
    EXPECT_EQ(Store.FindPath(Root, {"x", "y", "z"}), Deep);
    // AddPath reuses the existing x and y and appends only a second z, as the counts of 1 and 2
    // show.
    const TXMLNode Second = Store.AddPath(Root, {"x", "y", "z"});
    EXPECT_NE(Second, Deep);
    EXPECT_EQ(TXMLTag::CountChildren(Store.FindPath(Root, {"x"}), "y"), 1);
    EXPECT_EQ(TXMLTag::CountChildren(Store.FindPath(Root, {"x", "y"}), "z"), 2);
}

TEST_F(XMLPath, EmptyPathsAndNullNodes) {
    const TXMLNode Root = Store.FindRoot();
    // An empty path returns the start node unchanged for all three lookups.
    EXPECT_EQ(Store.FindPath(Root, {}), Root);
    EXPECT_EQ(Store.ForcePath(Root, {}), Root);
    EXPECT_EQ(Store.AddPath(Root, {}), Root);
    EXPECT_FALSE(Store.FindPath(TXMLNode(), {"a"}));
    EXPECT_FALSE(Store.ForcePath(TXMLNode(), {"a"}));
    EXPECT_FALSE(Store.AddPath(TXMLNode(), {"a"}));
    // A missing middle step yields a null node rather than an exception.
    EXPECT_FALSE(Store.FindPath(Root, {"nothing", "a"}));
    EXPECT_EQ(TXMLTag::CountChildren(TXMLNode()), 0);
    EXPECT_EQ(TXMLTag::NodeDepth(TXMLNode()), 0);
}

TEST_F(XMLPath, CountChildrenWithoutNameCountsTextNodes) {
    // Four line breaks around three elements.
    EXPECT_EQ(TXMLTag::CountChildren(Store.FindRoot()), 7);
    EXPECT_EQ(TXMLTag::CountChildren(Store.FindPath(Store.FindRoot(), {"b"})), 1);
}

TEST_F(XMLPath, NodeDepthCountsTheDocument) {
    // The document node is depth 0, so ROOT is 1 and b/c is 3.
    EXPECT_EQ(TXMLTag::NodeDepth(Store.GetDocument()), 0);
    EXPECT_EQ(TXMLTag::NodeDepth(Store.FindRoot()), 1);
    EXPECT_EQ(TXMLTag::NodeDepth(Store.FindPath(Store.FindRoot(), {"b", "c"})), 3);
}

TEST_F(XMLPath, DeletePathRemovesTheLastStepAndIgnoresMissingOnesAndTheDocument) {
    const TXMLNode Root = Store.FindRoot();
    // A missing last step makes DeletePath do nothing, and b stays.
    Store.DeletePath(Root, {"b", "missing"});
    EXPECT_TRUE(Store.FindPath(Root, {"b", "c"}));
    Store.DeletePath(Root, {"b", "c"});
    EXPECT_FALSE(Store.FindPath(Root, {"b", "c"}));
    EXPECT_TRUE(Store.FindPath(Root, {"b"}));
    // An empty path removes the start node itself.
    Store.DeletePath(Store.FindPath(Root, {"b"}), {});
    EXPECT_FALSE(Store.FindPath(Root, {"b"}));
    // Neither a null node nor the parentless document is removed, and the a elements survive all
    // of the deletions.
    Store.DeletePath(TXMLNode(), {});
    Store.DeletePath(Store.GetDocument(), {}); // the XML document has no parent: nothing
    EXPECT_TRUE(Store.FindRoot());
    EXPECT_EQ(TXMLTag::CountChildren(Root, "a"), 2);
}

// ForceRoot creates a "ROOT" element once and then returns the same node. An empty root name is
// ignored, and Clear empties the document.
TEST(XMLRoot, ForceRootCreatesOnceAndFollowsRootName) {
    TXMLTag Store;
    EXPECT_FALSE(Store.FindRoot());
    const TXMLNode Root = Store.ForceRoot();
    ASSERT_TRUE(Root);
    EXPECT_STREQ(Root.name(), "ROOT");
    EXPECT_EQ(Store.ForceRoot(), Root);
    Store.SetRootName("");
    EXPECT_EQ(Store.GetRootName(), "ROOT");
    Store.Clear();
    EXPECT_FALSE(Store.FindRoot());
}

TEST(XMLRoot, UnwritableShapesAreRefused) {
    TXMLTag Store;
    // The only top-level element is not named ROOT, so FindRoot finds nothing.
    LoadXML(Store, "<OTHER><x/></OTHER>");
    EXPECT_FALSE(Store.FindRoot());
    // A second top-level element, or text beside it, would make the file unreadable.
    EXPECT_THROW(Store.ForceRoot(), EXMLStructureError);
    EXPECT_THROW(Store.AppendElement(Store.GetDocument(), "t", ""), EXMLStructureError);
    const TXMLNode Other = Store.FindPath(Store.GetDocument(), {"OTHER"});
    // Names with a slash, a leading digit or dash, a space or '<', or no characters are refused.
    for (const std::string_view Bad : {"/a", "1a", "a b", "a<b", "", "-a"}) {
        SCOPED_TRACE(std::string(Bad));
        EXPECT_THROW(Store.AddPath(Other, {Bad}), EXMLStructureError);
    }
    // A refused AddPath leaves nothing behind: OTHER still has only its x child.
    EXPECT_EQ(TXMLTag::CountChildren(Other), 1);
}

TEST(XMLImport, DeepCopyFromAnotherStoreWithNewName) {
    TXMLTag Source, Target;
    LoadXML(Source, "<ROOT><e k=\"v\">t<f>u</f><!--c--></e></ROOT>");
    const TXMLNode Root = Target.ForceRoot();
    const TXMLNode Copy =
        Target.ImportNode(Root, Source.FindPath(Source.FindRoot(), {"e"}), "%%renamed");
    ASSERT_TRUE(Copy);
    EXPECT_STREQ(Copy.name(), "renamed");
    EXPECT_EQ(Copy.parent(), Root);
    EXPECT_EQ(TXMLTag::ReadAttr(Copy, "k", ""), "v");
    EXPECT_EQ(Target.ReadText(Copy, "f", ""), "u");
    // The three children are the text "t", element f and the comment, so text and comments are
    // copied along with the attribute.
    EXPECT_EQ(TXMLTag::CountChildren(Copy), 3);
    Source.Clear(); // the copy does not depend on the source
    // The saved text starts with a Shift_JIS declaration and adds no whitespace between elements.
    EXPECT_EQ(Target.SaveToText(), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"
                                   "<ROOT><renamed k=\"v\">t<f>u</f><!--c--></renamed></ROOT>");
    // Without a name the copy keeps the source's name.
    const TXMLNode Same = Target.ImportNode(Root, Copy);
    EXPECT_STREQ(Same.name(), "renamed");
    EXPECT_FALSE(Target.ImportNode(TXMLNode(), Copy));
    EXPECT_FALSE(Target.ImportNode(Root, TXMLNode()));
}

TEST(XMLImport, IntoItselfCopiesTheChildrenAsTheyWere) {
    TXMLTag Store;
    LoadXML(Store, "<ROOT><e><f/></e></ROOT>");
    const TXMLNode E = Store.FindPath(Store.FindRoot(), {"e"});
    // Only the children that existed before the call are copied, so the new copy holds f but not
    // itself.
    Store.ImportNode(E, E);
    EXPECT_EQ(Store.SaveToText(), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"
                                  "<ROOT><e><f/><e><f/></e></e></ROOT>");
}

} // namespace
