/*
 * Builds a compressed store image: the XML is zlib-compressed, placed after a 16-byte header of
 * "PXML", four fixed bytes and the stated length, and LoadXML hands a text to the store through a
 * scratch file.
 */
#include "tests/quellar/db/StoreFileKit.h"

#include "quellar/db/UnitXMLTag.h"

#include <cstdint>
#include <stdexcept>
#include <zlib.h>

namespace quellar {

std::string CompressedImage(std::string_view Xml, uint64_t StatedLength) {
    uLongf Size = compressBound(static_cast<uLong>(Xml.size()));
    std::string Data(Size, '\0');
    if (compress(reinterpret_cast<Bytef*>(Data.data()), &Size,
                 reinterpret_cast<const Bytef*>(Xml.data()),
                 static_cast<uLong>(Xml.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    Data.resize(Size);
    std::string Image = "PXML";
    Image.append("\x01\x00\x00\x00", 4);
    // Writes the stated length as eight bytes, low byte first, so 0x0102 becomes 02 01 followed by
    // six zeros; it need not match the XML size.
    for (int i = 0; i < 8; ++i)
        Image.push_back(static_cast<char>(StatedLength >> (8 * i) & 0xFF));
    return Image + Data;
}

void LoadXML(TXMLTag& Store, std::string_view Text) {
    TScratchFile File(".xdb");
    File.Write(Text);
    Store.LoadFromFile(File.Name());
}

} // namespace quellar
