// The row filter and libdeflate level for each PNG setting, measured on real images: for
// every PNG given (frames the tool wrote), the bytes and time of each filter at several
// levels, against the tool's own three settings (default: zlib through libpng), summed over
// the files.
//   png_filters FILE.png...
// With --same-pixels A B [A B...]: exits 1 naming the first pair whose decoded pixels differ.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "LibpngWrite.h"
#include "flatten/png/Png.h"
#include "flatten/png/PngDeflate.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--same-pixels") {
        for (int a = 2; a + 1 < argc; a += 2) {
            const asefile::RgbaImage x = flatten::ReadPng(argv[a]), y = flatten::ReadPng(argv[a + 1]);
            if (x.width != y.width || x.height != y.height || !(x.pixels == y.pixels)) {
                std::printf("pixels differ: %s %s\n", argv[a], argv[a + 1]);
                return 1;
            }
        }
        return 0;
    }
    using flatten::RowFilter;
    struct Total {
        double seconds = 0;
        uint64_t bytes = 0;
    };
    std::map<std::string, Total> totals;
    const std::pair<const char*, RowFilter> filters[] = {{"none", RowFilter::None},
                                                         {"sub", RowFilter::Sub},
                                                         {"up", RowFilter::Up},
                                                         {"paeth", RowFilter::Paeth},
                                                         {"adaptive", RowFilter::Adaptive}};
    std::vector<uint8_t> out;
    for (int a = 1; a < argc; ++a) {
        const asefile::RgbaImage png = flatten::ReadPng(argv[a]);
        auto time = [&](const std::string& name, auto&& encode) {
            const int repeats = png.pixels.size() < 65536 ? 20 : 2;
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < repeats; ++r) encode();
            totals[name].seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
            totals[name].bytes += out.size();
        };
        for (flatten::PngCompression c :
             {flatten::PngCompression::Fast, flatten::PngCompression::Default, flatten::PngCompression::Best})
            time(std::string("WritePng ") + flatten::PngCompressionName(c),
                 [&] { out = flatten::EncodePng(png.width, png.height, png.pixels, c); });
        time("zlib 1 sub (former fast)", [&] {
            out = LibpngWrite(png.width, png.height, png.pixels.data(), {PNG_FILTER_SUB, 1, 0});
        });
        for (int level : {1, 2, 3, 4, 6, 9, 12})
            for (const auto& [name, chosen] : filters) {
                const RowFilter filter = chosen;  // a copy the lambda can take (C++20 forbids capturing the binding)
                time("libdeflate " + std::to_string(level) + " " + name,
                     [&] { flatten::WriteDeflatedPng(png.width, png.height, png.pixels.data(), filter, level, out); });
            }
    }
    const Total base = totals["WritePng default"];
    for (const auto& [name, t] : totals)
        std::printf("%-24s %10llu bytes (%.3f of default)  %8.2f ms (%.2f of default)\n", name.c_str(),
                    (unsigned long long)t.bytes, double(t.bytes) / double(base.bytes), t.seconds * 1e3, t.seconds / base.seconds);
}
