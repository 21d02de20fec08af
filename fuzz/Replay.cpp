// Runs a fuzz target once over every file of the folders (or files) it is given, in name
// order: without libFuzzer this keeps every input that ever broke a target passing. An
// empty corpus fails, so a mistyped folder cannot pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& Place) {
    std::vector<std::filesystem::path> Files;
    if (std::filesystem::is_directory(Place)) {
        for (const auto& Entry : std::filesystem::directory_iterator(Place))
            if (Entry.is_regular_file())
                Files.push_back(Entry.path());
    } else if (std::filesystem::is_regular_file(Place)) {
        Files.push_back(Place);
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

std::string ReadAll(const std::filesystem::path& File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

} // namespace

int main(int argc, char** argv) {
    std::size_t Count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& File : InputsOf(argv[i])) {
            const std::string Bytes = ReadAll(File);
            std::fprintf(stderr, "%s\n", File.c_str());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
            ++Count;
        }
    }
    std::printf("%zu inputs replayed\n", Count);
    return Count > 0 ? 0 : 1;
}
