/*
 * Helpers for the store tests. TScratchFile names a new temporary file, writes or reads it whole,
 * and unlinks it when destroyed. CompressedImage builds a store file image from XML. LoadXML hands
 * text to a TXMLTag through such a file, which is gone again once the call returns.
 */
#include "tests/quellar/TestFiles.h"

#include "common/LibFile.h"
#include "quellar/db/UnitXMLTag.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

namespace quellar {

TScratchFile::TScratchFile(std::string_view Extension)
    : Path(MakeTempFileName(TempDirectory(), "qdbtest", Extension)) {
    if (Path.empty())
        throw std::runtime_error("no scratch file");
}

TScratchFile::~TScratchFile() {
    ::unlink(Path.c_str());
}

void TScratchFile::Write(std::string_view Bytes) const {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string TScratchFile::Read() const {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

std::string CompressedImage(std::string_view Xml, uint64_t StatedLength) {
    uLongf Size = compressBound(static_cast<uLong>(Xml.size()));
    std::string Data(Size, '\0');
    if (compress(reinterpret_cast<Bytef*>(Data.data()), &Size,
                 reinterpret_cast<const Bytef*>(Xml.data()),
                 static_cast<uLong>(Xml.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    // compress sets Size to the bytes it actually wrote, so the buffer is cut from the bound down
    // to them.
    Data.resize(Size);
    std::string Image = "PXML";
    Image.append("\x01\x00\x00\x00", 4);
    // The stated length is taken as given rather than from Xml, and goes in as eight bytes, lowest
    // first: 300 (0x12C) gives 2C 01 and then six zero bytes.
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
