// Writes the bundled sample .aseprite file (all nineteen blend modes, labelled) to the given path.
#include <cstdio>

#include "asesample/BlendSample.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: asesample OUT.aseprite\n");
        return 2;
    }
    std::vector<uint8_t> bytes = asefile::writer::Write(asesample::BuildBlendSample());
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
