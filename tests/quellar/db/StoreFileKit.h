// Store file images for the store tests, and loading a text as a store file is read.
#pragma once

#include "tests/support/ScratchFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quellar {

// A "PXML" compressed store file image: header with the stated length, then zlib data.
std::string CompressedImage(std::string_view Xml, uint64_t StatedLength);

class TXMLTag;
// Loads Text into Store through a scratch file, as a store file would be read.
void LoadXML(TXMLTag& Store, std::string_view Text);

} // namespace quellar
