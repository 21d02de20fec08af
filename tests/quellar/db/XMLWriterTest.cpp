/*
 * Pins down the exact bytes SaveToText and SaveToFile produce, and what survives a read back. A
 * saved document is the XML declaration followed by the nodes, with no whitespace added. Text is
 * escaped for &, < and >; attribute values are escaped for those and for quotes, CR, LF and tab.
 * Text line ends are written as CR LF and read back as LF. A read document keeps its version and
 * standalone but takes the store's encoding. Comments, DOCTYPE, processing instructions and CDATA
 * sections come back unchanged.
 */
#include "quellar/db/UnitXMLTag.h"
#include "tests/quellar/db/StoreFileKit.h"

#include <gtest/gtest.h>

using namespace quellar;

namespace {

// This is the declaration a new store writes. Its encoding comes from the store, not from a
// document read, and SetEncoding changes it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

TEST(XMLWriter, ExactBytesOfANewDocument) {
    TXMLTag Store;
    const TXMLNode Root = Store.ForceRoot();
    // AddPath accepts a range text as an element name, dots and hyphen included.
    const TXMLNode Entry = Store.AddPath(Root, {"IP010.000.000.000-010.000.255.255"});
    // Line ends in text: "\r\n" is kept, the bare "\n" after e becomes "\r\n", and the lone "\r"
    // at the end does not appear in the output.
    Store.SetText(Entry, "a&b<c>d\r\ne\nf\r", "info");
    // Trail bytes 0x5C and 0x7C: "表" 0x95 0x5C, "ソ" 0x83 0x5C, "ポ" 0x83 0x7C.
    Store.SetText(Entry, "\x95\x5c\x83\x5c\x83\x7c", "whois");
    // A nullopt value is saved as a self-closing element, while an empty string gives a start and
    // end tag pair.
    Store.SetText(Entry, std::nullopt, "empty");
    Store.SetText(Entry, "", "blank");
    // In an attribute, CR, LF and tab become numeric references, so reading back restores them
    // byte for byte.
    TXMLTag::SetAttr(Entry, "q\"&<>\r\n\tz", "use");
    EXPECT_EQ(Store.SaveToText(),
              kDeclaration + "<ROOT><IP010.000.000.000-010.000.255.255 use=\"q&quot;&amp;&lt;&gt;"
                             "&#13;&#10;&#9;z\"><info>a&amp;b&lt;c&gt;d\r\ne\r\nf</info>"
                             "<whois>\x95\x5c\x83\x5c\x83\x7c</whois><empty/><blank></blank>"
                             "</IP010.000.000.000-010.000.255.255></ROOT>");
    TScratchFile File(".xdb");
    Store.SaveToFile(File.Name());
    EXPECT_EQ(File.Read(), Store.SaveToText());
    // Read back: texts lose their CR, attribute values keep every byte.
    TXMLTag Again;
    Again.LoadFromFile(File.Name());
    const TXMLNode Read = Again.FindPath(Again.FindRoot(), {"IP010.000.000.000-010.000.255.255"});
    // The CR LF pairs become LF and the entities are decoded.
    EXPECT_EQ(Again.ReadText(Read, "info", ""), "a&b<c>d\ne\nf");
    EXPECT_EQ(TXMLTag::ReadAttr(Read, "use", ""), "q\"&<>\r\n\tz");
    // The trail bytes are neither escaped on writing nor altered on reading.
    EXPECT_EQ(Again.ReadText(Read, "whois", ""), "\x95\x5c\x83\x5c\x83\x7c");
}

TEST(XMLWriter, EmptyDocumentIsTheDeclarationAlone) {
    TXMLTag Store;
    EXPECT_EQ(Store.SaveToText(), kDeclaration);
    Store.SetEncoding("EUC-JP");
    EXPECT_EQ(Store.SaveToText(), "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>");
}

TEST(XMLWriter, ReadDocumentKeepsVersionAndStandalone) {
    const struct {
        std::string_view Input, Output;
    } Cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<ROOT/>",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?><ROOT/>"},
        {"<?xml version=\"1.1\"?><ROOT/>", "<?xml version=\"1.1\" encoding=\"Shift_JIS\"?><ROOT/>"},
        {"<ROOT>   </ROOT>", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ROOT>   </ROOT>"},
    };
    // The CR LF after an input declaration is dropped, and a document without a declaration gets
    // the default one. Whitespace-only content of the root is kept.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Input));
        TXMLTag Store;
        LoadXML(Store, Case.Input);
        EXPECT_EQ(Store.SaveToText(), Case.Output);
    }
}

TEST(XMLWriter, OtherNodeKindsRoundTrip) {
    // The text containing "]]" is stored as two CDATA sections, and the save keeps them as two
    // rather than merging them.
    const std::string Xml = kDeclaration + "<!DOCTYPE ROOT><!--top--><ROOT><?pi data?>"
                                           "<![CDATA[a<b]]]]><![CDATA[>c]]><!-- c --></ROOT>";
    TXMLTag Store;
    LoadXML(Store, Xml);
    EXPECT_EQ(Store.SaveToText(), Xml);
}

TEST(XMLWriter, ReadWriteRoundTrip) {
    // A cache entry as saved: CR LF line ends in texts, Shift_JIS with 0x5C trail bytes.
    const std::string Xml =
        kDeclaration +
        "<ROOT><IP001.002.003.000-001.002.003.255><info>inetnum: 1.2.3.0\r\n"
        "descr: \x95\x5c\x8e\xa6 &amp; &lt;co&gt;\r\n</info><whois>whois.apnic.net</whois>"
        "<updated>20240101</updated><history>20231231\r\n20240101\r\n</history>"
        "<ip32>001.002.003.004=20240101,1\r\n</ip32></IP001.002.003.000-001.002.003.255>"
        "</ROOT>";
    TXMLTag Store;
    LoadXML(Store, Xml);
    // Line breaks arrive as single line feeds.
    EXPECT_EQ(Store.ReadText(Store.FindRoot(), "IP001.002.003.000-001.002.003.255", "").size(), 0u);
    const TXMLNode Entry = Store.FindPath(Store.FindRoot(), {"IP001.002.003.000-001.002.003.255"});
    EXPECT_EQ(Store.ReadText(Entry, "history", ""), "20231231\n20240101\n");
    EXPECT_EQ(Store.ReadText(Entry, "info", ""),
              "inetnum: 1.2.3.0\ndescr: \x95\x5c\x8e\xa6 & <co>\n");
    const std::string Saved = Store.SaveToText();
    // Saving restores the CR LF ends and the escapes, so the bytes equal the input, and a second
    // load and save gives the same bytes.
    EXPECT_EQ(Saved, Xml);
    TXMLTag Again;
    LoadXML(Again, Saved);
    EXPECT_EQ(Again.SaveToText(), Xml);
}

} // namespace
