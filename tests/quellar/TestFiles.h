// Scratch files for the store and settings tests, removed when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellar {

class TScratchFile {
public:
    // A new empty file in the temporary folder with the given extension.
    explicit TScratchFile(std::string_view Extension = ".tmp");
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Name() const { return Path; }
    void Write(std::string_view Bytes) const;
    std::string Read() const;

private:
    std::string Path;
};

// A "PXML" compressed store file image: header with the stated length, then zlib data.
std::string CompressedImage(std::string_view Xml, uint64_t StatedLength);

class TXMLTag;
// Loads Text into Store through a scratch file, as a store file would be read.
void LoadXML(TXMLTag& Store, std::string_view Text);

} // namespace quellar
