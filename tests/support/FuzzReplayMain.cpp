// Feeds every file of a corpus folder to a fuzz target's entry point, once each. A target that
// keeps its standard output in a buffer must empty it for every input: a mark put into the buffer
// before an input is to be gone after it, or a long fuzzing run would grow without end.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
constexpr const char* kMark = "\n[replay: output of an earlier input]\n";

std::stringbuf* OutputBuffer()
{
    return dynamic_cast<std::stringbuf*>(std::cout.rdbuf());
}
} // namespace

int main(int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i]))
        {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (OutputBuffer() != nullptr)
                std::cout << kMark << std::flush;
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            if (std::stringbuf* buffer = OutputBuffer();
                buffer != nullptr && buffer->str().find(kMark) != std::string::npos)
            {
                std::fprintf(stderr, "standard output kept across inputs (%zu bytes after %s)\n", buffer->str().size(),
                             entry.path().c_str());
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
