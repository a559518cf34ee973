// Runs a fuzz target over files and folders of inputs, as the normal test run
// does with each target's corpus: every input once, in name order, so a fault
// that a corpus file once found stays found without libFuzzer or clang.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

namespace {

std::vector<std::filesystem::path> Inputs(int Argc, char** Argv) {
    std::vector<std::filesystem::path> Files;
    for (int I = 1; I < Argc; ++I) {
        const std::filesystem::path Path(Argv[I]);
        if (!std::filesystem::is_directory(Path)) {
            Files.push_back(Path);
            continue;
        }
        std::vector<std::filesystem::path> Folder;
        for (const auto& Entry : std::filesystem::directory_iterator(Path))
            if (Entry.is_regular_file())
                Folder.push_back(Entry.path());
        std::sort(Folder.begin(), Folder.end());
        Files.insert(Files.end(), Folder.begin(), Folder.end());
    }
    return Files;
}

} // namespace

int main(int Argc, char** Argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&Argc, &Argv);
    const std::vector<std::filesystem::path> Files = Inputs(Argc, Argv);
    for (const auto& File : Files) {
        std::ifstream Stream(File, std::ios::binary);
        if (!Stream) {
            std::fprintf(stderr, "cannot read %s\n", File.c_str());
            return 1;
        }
        const std::vector<char> Bytes{std::istreambuf_iterator<char>(Stream), {}};
        std::fprintf(stderr, "%s\n", File.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs\n", Files.size());
    // An empty corpus proves nothing; a test over it must not pass quietly.
    return Files.empty() ? 1 : 0;
}
