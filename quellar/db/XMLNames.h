// Creating nodes only in shapes the store can write and read back.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace quellar {

// A name the reader takes back as an element or attribute name: ASCII letters, digits,
// "_", ":", "-", "." and bytes from 0x80 up, not beginning with a digit, "-" or ".".
bool IsStoreName(std::string_view Name);

// The first child element of Parent named Name (as pugixml's child()); null for none.
pugi::xml_node FirstChildNamed(pugi::xml_node Parent, std::string_view Name);

// Asks the processor to fetch an element's node records and the start of its text before
// they are read: the parts of an element met for the first time are otherwise read from
// memory one after the other, each waiting on the one before. Changes nothing.
void PrefetchElement(pugi::xml_node Node);

// A new last child element of Parent (an element or the XML document); null for a null
// Parent. Raises EXMLStructureError for a name IsStoreName rejects and for a second
// top-level element.
pugi::xml_node AppendChildElement(pugi::xml_node Parent, std::string_view Name);

// A new last text child of Parent (an element). Raises EXMLStructureError for text
// beside the top-level element.
pugi::xml_node AppendTextChild(pugi::xml_node Parent, std::string_view Value);

} // namespace quellar
