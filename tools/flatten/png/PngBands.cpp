/*
 * Cuts the image into runs of rows, filters and deflates each run on its own, and writes the
 * results in image order as one IDAT chunk per band. WriteBandedPng puts out the signature and
 * header chunks, then either encodes band after band itself or starts workers that fill a ring of
 * slots, which the calling thread empties in order. Only the calling thread touches the sink, so
 * the sink needs no locking. One mutex guards the counters, the ready flags and the stop flag.
 * Band limits depend on the image and settings, not on the thread count, which keeps the bytes the
 * same for any number of threads.
 */
#include "flatten/png/PngBands.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace flatten {

namespace {

// Most significant byte first, the order of PNG's lengths and CRCs and of zlib's closing checksum:
// 13 becomes 0, 0, 0, 13.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk around `data`, straight to the sink.
void PutChunk(const ByteSink& sink, const char* type, const uint8_t* data, size_t size) {
    std::vector<uint8_t> head;
    PutU32(head, uint32_t(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // The CRC covers type and data but not the length. zlib answers a null buffer with the CRC's
    // initial value, so for IEND, which has no data, the call would throw away the CRC of the
    // type.
    if (size) crc = crc32_z(crc, data, size);
    std::vector<uint8_t> tail;
    PutU32(tail, uint32_t(crc));
    sink(head.data(), head.size());
    if (size) sink(data, size);
    sink(tail.data(), tail.size());
}

// Owns zlib's state. `open` is set only once initialisation succeeded, so the destructor never
// ends a stream that was not begun.
struct Deflater {
    z_stream z{};
    bool open = false;
    ~Deflater() {
        if (open) deflateEnd(&z);
    }
};

// `rows` deflated raw onto the end of `out`: finished when `last`, else flushed to a byte
// boundary so that the next band's stream can follow.
void Deflate(Deflater& d, int level, const std::vector<uint8_t>& rows, bool last, std::vector<uint8_t>& out) {
    // The level is fixed by the first call, later ones only reset the stream, so a Deflater must
    // stay with one level. The reset also forgets earlier input: no band refers back to another,
    // and its bytes do not depend on which worker made it. Window bits of -15 ask for raw deflate,
    // without zlib's header and checksum.
    if (!d.open) {
        if (deflateInit2(&d.z, level, Z_DEFLATED, -15, level >= 9 ? 9 : 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("cannot encode PNG: out of memory");
        d.open = true;
    } else if (deflateReset(&d.z) != Z_OK) {
        throw std::runtime_error("cannot encode PNG: compression failed");
    }
    const size_t start = out.size();
    // deflateBound allows for a finished stream; the extra bytes leave room for the marker a sync
    // flush adds.
    out.resize(start + deflateBound(&d.z, uLong(rows.size())) + 16);
    d.z.next_in = const_cast<Bytef*>(rows.data());
    d.z.avail_in = uInt(rows.size());
    d.z.next_out = out.data() + start;
    d.z.avail_out = uInt(out.size() - start);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    int status = deflate(&d.z, flush);
    // When finishing, Z_OK means that output is still pending; when flushing, a full buffer means
    // that it may be. Growing the vector can move it, so next_out is worked out again from the
    // bytes used.
    while ((last && status == Z_OK) || (!last && status == Z_OK && d.z.avail_out == 0)) {
        const size_t used = out.size() - d.z.avail_out;
        out.resize(out.size() + 4096);
        d.z.next_out = out.data() + used;
        d.z.avail_out = uInt(out.size() - used);
        status = deflate(&d.z, flush);
    }
    if (status != (last ? Z_STREAM_END : Z_OK) || d.z.avail_in != 0)
        throw std::runtime_error("cannot encode PNG: compression failed");
    out.resize(out.size() - d.z.avail_out);
}

struct Band {
    std::vector<uint8_t> bytes;  // the band's deflate stream
    // Adler-32 of the filtered rows before compression, and their length below: adler32_combine
    // needs both to join the bands' checksums.
    uLong adler = 1;
    size_t rawSize = 0;
};

// One worker's buffers, kept from band to band.
struct BandWorker {
    Deflater deflater;
    std::vector<uint8_t> rows, other;
};

// Encodes rows y0 up to but not including y1. It reads the shared image and writes only to `w` and
// `band`, so calls with different workers and bands can run at once.
void EncodeBand(const PngPixels& image, const BandSettings& settings, uint32_t y0, uint32_t y1, bool last, BandWorker& w,
                Band& band) {
    const size_t n = size_t(image.width) * image.channels;
    const PngPixels part{image.width, y1 - y0, image.bytes + size_t(y0) * n, image.channels, nullptr};
    const uint8_t* above = y0 ? image.bytes + size_t(y0 - 1) * n : nullptr;
    // Deflate appends, and a slot still holds the band it carried before.
    band.bytes.clear();
    if (!settings.best) {
        FilterRows(part, RowFilter::Sub, w.rows, above);
        Deflate(w.deflater, 1, w.rows, last, band.bytes);
    } else {
        // Pixel art packs best unfiltered, gradients and noise with per-row filters.
        FilterRows(part, RowFilter::None, w.rows, above);
        Deflate(w.deflater, 9, w.rows, last, band.bytes);
        std::vector<uint8_t> adaptive;
        FilterRows(part, RowFilter::Adaptive, w.other, above);
        Deflate(w.deflater, 9, w.other, last, adaptive);
        if (adaptive.size() < band.bytes.size()) {
            band.bytes.swap(adaptive);
            // The rows are swapped along with the stream, because the checksum below must be of
            // the rows that were really deflated.
            w.rows.swap(w.other);
        }
    }
    band.adler = adler32_z(adler32(0, nullptr, 0), w.rows.data(), w.rows.size());
    band.rawSize = w.rows.size();
}

}  // namespace

void WriteBandedPng(const PngPixels& image, const BandSettings& settings, const ByteSink& sink) {
    const size_t n = size_t(image.width) * image.channels;
    // A row 4096 pixels wide is 16384 bytes, so a band gets 1048576 / 16384 = 64 rows. A row above
    // 1 MiB still gets a band of one, and the inner max keeps a zero width from dividing by zero
    // before it is refused below.
    const uint32_t bandRows = settings.bandRows ? settings.bandRows
                                                : uint32_t(std::max<size_t>(1, (size_t(1) << 20) / std::max<size_t>(n, 1)));
    // Rounds up: 2100 rows in bands of 64 make 2099 / 64 + 1 = 33 bands, the last with 52 rows.
    const uint32_t bandCount = image.height ? (image.height - 1) / bandRows + 1 : 0;
    if (!image.width || !bandCount || image.channels != 4) throw std::runtime_error("cannot encode PNG: no image");
    const unsigned threads = std::max(1u, std::min(settings.threads, bandCount));

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    sink(kSignature, sizeof kSignature);
    std::vector<uint8_t> header;
    PutU32(header, image.width);
    PutU32(header, image.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive filtering, no interlace
    PutChunk(sink, "IHDR", header.data(), header.size());
    const uint8_t perceptual = 0;
    PutChunk(sink, "sRGB", &perceptual, 1);

    uLong adler = adler32(0, nullptr, 0);
    std::vector<uint8_t> chunk;
    // Band i's IDAT: the zlib header before the first, the checksum after the last.
    auto write = [&](uint32_t i, const Band& band) {
        chunk.clear();
        // The bands are raw deflate, so the stream's two header bytes are added by hand. Read as
        // one big-endian number they must divide by 31: 0x7801 is 31 * 991 and 0x78da is 31 * 998.
        if (i == 0) chunk.insert(chunk.end(), {0x78, uint8_t(settings.best ? 0xda : 0x01)});
        chunk.insert(chunk.end(), band.bytes.begin(), band.bytes.end());
        // Combining depends on order, so write must be called once per band with i rising from 0.
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
        if (i + 1 == bandCount) PutU32(chunk, uint32_t(adler));
        PutChunk(sink, "IDAT", chunk.data(), chunk.size());
    };
    auto rowsOf = [&](uint32_t i) { return std::make_pair(i * bandRows, std::min(image.height, (i + 1) * bandRows)); };

    auto oneByOne = [&] {
        BandWorker worker;
        Band band;
        for (uint32_t i = 0; i < bandCount; ++i) {
            const auto [y0, y1] = rowsOf(i);
            EncodeBand(image, settings, y0, y1, i + 1 == bandCount, worker, band);
            write(i, band);
        }
    };
    if (threads == 1) {
        oneByOne();
    } else {
        // Workers take bands in order, at most `threads` ahead of the writer; band i waits
        // in slot i % threads until the bands before it are written.
        std::mutex m;
        std::condition_variable cv;
        // Bands below `next` have been taken by a worker, bands below `written` have left their
        // slot.
        uint32_t next = 0, written = 0;
        bool stop = false;
        std::exception_ptr failure;
        std::vector<Band> slots(threads);
        std::vector<uint8_t> ready(bandCount, 0);
        auto work = [&] {
            BandWorker worker;
            for (;;) {
                uint32_t i;
                {
                    std::unique_lock<std::mutex> lock(m);
                    // With 4 threads and 2 bands written, bands 2 to 5 may be under way in slots
                    // 2, 3, 0 and 1. Band 6 would need slot 2 again, so it waits until band 2 is
                    // written.
                    cv.wait(lock, [&] { return stop || next == bandCount || next < written + threads; });
                    if (stop || next == bandCount) return;
                    i = next++;
                }
                try {
                    const auto [y0, y1] = rowsOf(i);
                    // Runs without the lock: until ready[i] is set, the slot belongs to this
                    // worker alone.
                    EncodeBand(image, settings, y0, y1, i + 1 == bandCount, worker, slots[i % threads]);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(m);
                    // Only the first failure is kept. Setting `stop` wakes the writer too, which
                    // might otherwise wait for a band that never comes.
                    if (!failure) failure = std::current_exception();
                    stop = true;
                    cv.notify_all();
                    return;
                }
                std::lock_guard<std::mutex> lock(m);
                ready[i] = 1;
                cv.notify_all();
            }
        };
        std::vector<std::thread> pool;
        // Must run on every way out once threads exist: they use this function's locals, and
        // destroying a joinable std::thread ends the program.
        auto finish = [&] {
            {
                std::lock_guard<std::mutex> lock(m);
                stop = true;
            }
            cv.notify_all();
            for (std::thread& t : pool) t.join();
        };
        try {
            // Threads the system will not start are done without; with none, this thread
            // encodes the bands one by one.
            for (unsigned t = 0; t < threads; ++t) {
                try {
                    pool.emplace_back(work);
                } catch (const std::system_error&) {
                    // Fewer workers than slots is fine, since any worker can take any band.
                    break;
                }
            }
            if (pool.empty()) oneByOne();
            for (uint32_t i = 0; !pool.empty() && i < bandCount; ++i) {
                {
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait(lock, [&] { return stop || ready[i]; });
                    // A band that was ready before the stop is still written; the first one that
                    // is not ends the loop.
                    if (!ready[i]) break;
                }
                // Written without the lock so that workers can go on; the slot is not reused until
                // `written` moves past it.
                write(i, slots[i % threads]);
                std::lock_guard<std::mutex> lock(m);
                ++written;
                cv.notify_all();
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
        // Read after the join, when no worker can still set it. Throwing here leaves the output
        // without its IEND chunk.
        if (failure) std::rethrow_exception(failure);
    }
    PutChunk(sink, "IEND", nullptr, 0);
}

}  // namespace flatten
