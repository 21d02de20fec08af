// Reading a store file into memory: the plain form as it is, the "PXML" form inflated.
// The bytes land in a buffer from pugixml's own allocator, so the XML document can take it
// over and parse it in place without a second copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellar {

class TXMLSourceBuffer {
public:
    TXMLSourceBuffer() = default;
    ~TXMLSourceBuffer();
    TXMLSourceBuffer(const TXMLSourceBuffer&) = delete;
    TXMLSourceBuffer& operator=(const TXMLSourceBuffer&) = delete;

    char* Data() { return Bytes; }
    std::size_t Size() const { return Used; }
    std::string_view View() const { return {Bytes, Used}; }

    // Room for at least Capacity bytes; the bytes held so far stay.
    void Reserve(std::size_t Capacity);
    // Appends Count bytes, growing the buffer as needed.
    void Append(const char* Data, std::size_t Count);
    void SetSize(std::size_t Size) { Used = Size; }
    std::size_t Capacity() const { return Room; }
    // Hands the buffer over (to pugixml's document); the caller frees it with pugixml's
    // deallocation function.
    char* Release();

private:
    char* Bytes = nullptr;
    std::size_t Used = 0;
    std::size_t Room = 0;
};

// The 16-byte header of the compressed form.
inline constexpr std::size_t XMLHeaderSize = 16;
inline constexpr std::string_view XMLCompressedMagic = "PXML";
// Inflated bytes are taken in steps of this size.
inline constexpr std::size_t XMLInflateChunk = 61440;

// Inflates the zlib stream Compressed into Out, exactly Stated bytes. Raises
// EXMLEncryptionFormatError when Stated is 0, the stream is damaged, or it ends before
// Stated bytes; inflated bytes beyond Stated are ignored. The buffer grows with the data,
// so a false stated length never allocates that much.
void InflateExactly(std::string_view Compressed, uint64_t Stated, TXMLSourceBuffer& Out);

// The XML text of a store file (UTF-8 name) in either form. Raises EFileError when the
// file cannot be opened or read or holds fewer than 16 bytes, EXMLEncryptionFormatError
// for a damaged compressed form.
void ReadStoreFile(const std::string& FileName, TXMLSourceBuffer& Out);

} // namespace quellar
