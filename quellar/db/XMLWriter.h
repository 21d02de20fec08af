// The store's XML writer: a declaration naming the encoding, then the nodes exactly as
// they stand, with no white space added. Character data escapes "&", "<" and ">", drops
// CR and writes each LF as CR LF. Bytes are written as they are held (Shift_JIS).
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace quellar {

// Receives the text in pieces.
class TXMLSink {
public:
    virtual ~TXMLSink() = default;
    virtual void Write(std::string_view Bytes) = 0;
};

// Walks the tree without recursion, so the depth of the XML document does not matter.
void WriteXML(const pugi::xml_document& Document, std::string_view Encoding, TXMLSink& Sink);

// One node and everything below it, exactly as WriteXML writes them within a document.
void WriteXMLNode(pugi::xml_node Node, TXMLSink& Sink);

// The whole text at once (small documents, tests).
std::string XMLText(const pugi::xml_document& Document, std::string_view Encoding);

// Replaces FileName (UTF-8) with the text, or creates it; FileName is left as it was when
// any of it cannot be written. Raises EFileError.
void WriteXMLFile(const pugi::xml_document& Document, std::string_view Encoding,
                  const std::string& FileName);

} // namespace quellar
