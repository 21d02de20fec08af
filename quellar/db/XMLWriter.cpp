/*
 * Turns a pugixml tree into bytes by walking it without recursion. PutOpening writes everything of
 * a node before its children, and PutClosing writes the end tag of an element whose children are
 * done. All output passes through a TBufferedSink, which hands it to the caller's TXMLSink in
 * blocks of about 1 MiB. XMLText and WriteXMLFile only supply a string sink or a file sink to
 * WriteXML.
 */
#include "quellar/db/XMLWriter.h"

#include "common/FileReplace.h"

namespace quellar {

namespace {

// Collects small pieces and hands them on in large blocks.
class TBufferedSink {
public:
    explicit TBufferedSink(TXMLSink& Target) : Target(Target) { Buffer.reserve(BlockSize); }
    // The destructor does not write what is still buffered, so each walk must end with Flush.
    ~TBufferedSink() = default;

    // Only this overload checks the threshold; single characters just accumulate until the next
    // string Put.
    void Put(std::string_view Bytes) {
        Buffer.append(Bytes);
        if (Buffer.size() >= BlockSize)
            Flush();
    }
    void Put(char c) { Buffer.push_back(c); }
    void Flush() {
        if (!Buffer.empty())
            Target.Write(Buffer);
        Buffer.clear();
    }

private:
    static constexpr std::size_t BlockSize = 1u << 20;
    TXMLSink& Target;
    std::string Buffer;
};

// Shift_JIS trail bytes are 0x40 and above, so a byte-wise scan never mistakes half of a
// double-byte character for "&", "<", ">", CR or LF.
void PutText(TBufferedSink& Out, std::string_view Text) {
    // Start marks the first byte not yet written, so each unescaped run goes out as one substring.
    // For "a\r\nb" it writes "a", nothing for CR, CR LF for LF, then "b": CR LF survives and a
    // lone CR vanishes.
    std::size_t Start = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        const char* Replacement;
        switch (c) {
        case '&':
            Replacement = "&amp;";
            break;
        case '<':
            Replacement = "&lt;";
            break;
        case '>':
            Replacement = "&gt;";
            break;
        case '\r':
            Replacement = "";
            break;
        case '\n':
            Replacement = "\r\n";
            break;
        default:
            continue;
        }
        Out.Put(Text.substr(Start, i - Start));
        Out.Put(Replacement);
        Start = i + 1;
    }
    Out.Put(Text.substr(Start));
}

// Attribute values keep their line breaks and tabs as character references, so they read
// back unchanged instead of being folded to blanks.
void PutAttributeValue(TBufferedSink& Out, std::string_view Text) {
    // The double quote is escaped because PutOpening encloses every value in double quotes.
    for (const char c : Text) {
        switch (c) {
        case '&':
            Out.Put("&amp;");
            break;
        case '<':
            Out.Put("&lt;");
            break;
        case '>':
            Out.Put("&gt;");
            break;
        case '"':
            Out.Put("&quot;");
            break;
        case '\r':
            Out.Put("&#13;");
            break;
        case '\n':
            Out.Put("&#10;");
            break;
        case '\t':
            Out.Put("&#9;");
            break;
        default:
            Out.Put(c);
        }
    }
}

// "]]>" cannot stand inside one CDATA section; it is split across two.
void PutCData(TBufferedSink& Out, std::string_view Text) {
    Out.Put("<![CDATA[");
    // Each "]]>" is cut after its "]]", closing the section and opening a new one before the ">".
    // For "a]]>b" this gives <![CDATA[a]]]]><![CDATA[>b]]>, which reads back as "a]]>b".
    for (std::size_t End; (End = Text.find("]]>")) != std::string_view::npos;) {
        Out.Put(Text.substr(0, End + 2));
        Out.Put("]]><![CDATA[");
        Text.remove_prefix(End + 2);
    }
    Out.Put(Text);
    Out.Put("]]>");
}

void PutDeclaration(TBufferedSink& Out, const pugi::xml_document& Document,
                    std::string_view Encoding) {
    // Only the first declaration node is consulted, and its encoding is replaced by Encoding. An
    // empty version falls back to 1.0, and an empty or missing standalone is left out.
    std::string_view Version = "1.0", Standalone;
    for (const pugi::xml_node Node : Document.children()) {
        if (Node.type() != pugi::node_declaration)
            continue;
        if (const pugi::xml_attribute A = Node.attribute("version"); A && *A.value())
            Version = A.value();
        if (const pugi::xml_attribute A = Node.attribute("standalone"))
            Standalone = A.value();
        break;
    }
    Out.Put("<?xml version=\"");
    Out.Put(Version);
    Out.Put("\" encoding=\"");
    Out.Put(Encoding);
    Out.Put("\"");
    if (!Standalone.empty()) {
        Out.Put(" standalone=\"");
        Out.Put(Standalone);
        Out.Put("\"");
    }
    Out.Put("?>");
}

// Everything of a node that comes before its children; true when the children follow.
bool PutOpening(TBufferedSink& Out, const pugi::xml_node Node) {
    switch (Node.type()) {
    case pugi::node_element:
        Out.Put('<');
        Out.Put(Node.name());
        for (const pugi::xml_attribute A : Node.attributes()) {
            Out.Put(' ');
            Out.Put(A.name());
            Out.Put("=\"");
            PutAttributeValue(Out, A.value());
            Out.Put('"');
        }
        // With children the start tag stays open, and the walk must close it after the last child.
        if (Node.first_child()) {
            Out.Put('>');
            return true;
        }
        Out.Put("/>");
        return false;
    case pugi::node_pcdata:
        PutText(Out, Node.value());
        return false;
    case pugi::node_cdata:
        PutCData(Out, Node.value());
        return false;
    case pugi::node_comment:
        // Comments, processing instructions and doctypes are copied without escaping.
        Out.Put("<!--");
        Out.Put(Node.value());
        Out.Put("-->");
        return false;
    case pugi::node_pi:
        Out.Put("<?");
        Out.Put(Node.name());
        if (*Node.value()) {
            Out.Put(' ');
            Out.Put(Node.value());
        }
        Out.Put("?>");
        return false;
    case pugi::node_doctype:
        Out.Put("<!DOCTYPE ");
        Out.Put(Node.value());
        Out.Put('>');
        return false;
    default: // the declaration is written first, once
        return false;
    }
}

void PutClosing(TBufferedSink& Out, const pugi::xml_node Node) {
    Out.Put("</");
    Out.Put(Node.name());
    Out.Put('>');
}

// Top and its descendants, without recursion.
void PutSubtree(TBufferedSink& Out, const pugi::xml_node Top) {
    // The walk descends into each element that has children. From a leaf it climbs while there is
    // no next sibling, closing each parent it passes. Reaching Top ends the walk, so Top's own
    // siblings are never written. For Top <a><b/></a>: a opens, b closes itself, b has no sibling
    // so a is closed, and the walk stops.
    pugi::xml_node Node = Top;
    while (Node) {
        if (PutOpening(Out, Node)) {
            Node = Node.first_child();
            continue;
        }
        while (Node != Top && !Node.next_sibling()) {
            Node = Node.parent();
            PutClosing(Out, Node);
        }
        Node = Node == Top ? pugi::xml_node() : Node.next_sibling();
    }
}

} // namespace

void WriteXMLNode(pugi::xml_node Node, TXMLSink& Sink) {
    TBufferedSink Out(Sink);
    PutSubtree(Out, Node);
    Out.Flush();
}

void WriteXML(const pugi::xml_document& Document, std::string_view Encoding, TXMLSink& Sink) {
    TBufferedSink Out(Sink);
    PutDeclaration(Out, Document, Encoding);
    // This is the same walk over all top-level nodes, but the climb stops at the document node,
    // which is never closed. Declaration nodes fall to PutOpening's default branch, so only
    // PutDeclaration's line appears.
    pugi::xml_node Node = Document.first_child();
    while (Node) {
        if (PutOpening(Out, Node)) {
            Node = Node.first_child();
            continue;
        }
        // Climb until a following sibling, closing each element left behind.
        while (!Node.next_sibling()) {
            Node = Node.parent();
            if (!Node || Node == Document)
                break;
            PutClosing(Out, Node);
        }
        Node = Node && Node != Document ? Node.next_sibling() : pugi::xml_node();
    }
    Out.Flush();
}

std::string XMLText(const pugi::xml_document& Document, std::string_view Encoding) {
    class TStringSink : public TXMLSink {
    public:
        void Write(std::string_view Bytes) override { Text.append(Bytes); }
        std::string Text;
    } Sink;
    WriteXML(Document, Encoding, Sink);
    return std::move(Sink.Text);
}

void WriteXMLFile(const pugi::xml_document& Document, std::string_view Encoding,
                  const std::string& FileName) {
    class TFileSink : public TXMLSink {
    public:
        explicit TFileSink(const std::string& FileName) : File(FileName) {}
        void Write(std::string_view Bytes) override { File.Write(Bytes); }
        TFileReplacement File;
    } Sink(FileName);
    WriteXML(Document, Encoding, Sink);
    // Commit is reached only after WriteXML returns; an exception while writing skips it.
    Sink.File.Commit();
}

} // namespace quellar
