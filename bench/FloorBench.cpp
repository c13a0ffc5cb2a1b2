// Memory floors: the bytes a task moves, with trivial work. For the merge: clear the image,
// then per layer read each layer pixel and read and write the image pixel beneath it. For
// the adjustments: memcpy of the image, and one read and write of each pixel in place.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstring>

#include "bench/BenchInputs.h"
#include "bench/Registry.h"

namespace bench {

namespace {

// ORs the layer into the canvas, eight pixels per step and the rest one by one: 20 pixels take two
// vector steps and four single ones. The attribute permits AVX2 in this function alone, so the
// processor running it must have AVX2.
__attribute__((target("avx2"))) void CombineRow(const Color32* layer, uint32_t* canvas, size_t count) {
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer + k));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(canvas + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(canvas + k), _mm256_or_si256(l, c));
    }
    for (; k < count; ++k) {
        uint32_t l;
        // Copying the four bytes reads a Color32 as an integer without breaking the aliasing
        // rules.
        std::memcpy(&l, layer + k, 4);
        canvas[k] |= l;
    }
}

void MergeFloor(benchmark::State& state, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    std::vector<uint32_t> canvas(size_t(width) * size_t(height));
    for (auto _ : state) {
        std::memset(canvas.data(), 0, canvas.size() * 4);
        // Layer and canvas are both contiguous and of equal size, so the whole image goes through
        // as a single row.
        for (const auto& layer : stack.layers) CombineRow(layer.data(), canvas.data(), canvas.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

void Memcpy(benchmark::State& state, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    std::vector<Color32> copy(stack.layers[0].size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stack.layers[0].data(), copy.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(copy.size()));
}

// The unaligned loads and stores let pixels start at any element; bits is ORed into each pixel
// once.
__attribute__((target("avx2"))) void ReadWriteInPlace(uint32_t* pixels, size_t count, uint32_t bits) {
    const __m256i b = _mm256_set1_epi32(int(bits));
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(pixels + k);
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_loadu_si256(p), b));
    }
    for (; k < count; ++k) pixels[k] |= bits;
}

void ReadWriteFloor(benchmark::State& state, int32_t width, int32_t height) {
    std::vector<uint32_t> image(size_t(width) * size_t(height), 0x80402010u);
    // Being volatile, its value is unknown to the compiler, which therefore has to keep the OR and
    // the store. With a constant 0 the loop could be removed as having no effect.
    static volatile uint32_t zero = 0;
    for (auto _ : state) {
        ReadWriteInPlace(image.data(), image.size(), zero);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(image.size()));
}

}  // namespace

void RegisterFloorBenchmarks() {
    // Both are read at registration, so the smoke flag must be set before this function is called.
    const std::vector<int32_t>& sides = Sides();
    const double minTime = MinTime();
    for (int32_t side : sides) {
        const std::string size = std::to_string(side);
        benchmark::RegisterBenchmark(("floor/merge/" + size).c_str(), MergeFloor, side, side)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(minTime)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("floor/memcpy/" + size).c_str(), Memcpy, side, side)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(minTime)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("floor/readwrite/" + size).c_str(), ReadWriteFloor, side, side)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(minTime)
            ->UseRealTime();
    }
    // Registered apart from the sides, so it runs in the smoke pass too. Its stack is large: eight
    // layers of 4,096,000 pixels at 4 bytes come to about 131 MB, made before the timed loop
    // starts.
    benchmark::RegisterBenchmark("floor/merge/512x8000", MergeFloor, 512, 8000)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(minTime)
        ->UseRealTime();
}

}  // namespace bench
