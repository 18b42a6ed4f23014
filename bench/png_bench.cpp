// PNG writing: our encoder against libpng at zlib level 0 for a 960 x 680 window image,
// both into a file on /dev/shm, and the CRC-32 and Adler-32 against a memcpy of the same
// bytes.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "runtime/png_writer.h"

namespace {

// Times writing one generated image as a PNG through fr_write_png_rgb and through libpng, and
// times fr_crc32, fr_adler32 and memcpy over one shared buffer. window_pixels builds the image
// once and checksum_input derives its bytes from it, so competitors work on identical data. The
// benchmarks are registered under their function names, and main passes pairs of those names to
// run_with_ratios, so renaming a function here means renaming it there too.
constexpr int kWidth = 960, kHeight = 680;

const std::vector<unsigned char>& window_pixels() {
    static const std::vector<unsigned char> rgb = [] {
        std::vector<unsigned char> out(size_t(kWidth) * kHeight * 3);
        uint32_t seed = 1;
        // The fixed seed gives the same image on each run. The arithmetic wraps modulo 2^32 and
        // the top byte is kept, because the low bits of such a generator repeat quickly: the first
        // state is 1015568748, which yields 60.
        for (unsigned char& b : out) b = (seed = seed * 1664525u + 1013904223u) >> 24;
        return out;
    }();
    return rgb;
}

std::string shm_path(const char* name) {
    // The process id keeps two concurrent runs from writing to the same file.
    return "/dev/shm/loadlane-bench-" + std::to_string(getpid()) + "-" + name + ".png";
}

// The reference: libpng with zlib level 0. With filter None it writes the same filtered
// rows in stored blocks that we do; its default adaptive filters cost far more.
bool write_libpng(const std::string& path, const std::vector<unsigned char>& rgb, bool no_filter) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failure in the calls below still releases
    // the structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 0);
    if (no_filter) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at byte y * 2880; the last one, 679, starts at 1955520 and ends exactly at the
    // buffer's 1958400 bytes.
    for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgb[size_t(y) * kWidth * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what stdio still holds, so a write that fails this late also counts as a
    // failure.
    return std::fclose(f) == 0;
}

void BM_fr_write_png_rgb(benchmark::State& state) {
    const std::string path = shm_path("ours");
    std::string error;
    for (auto _ : state)
        if (!fr_write_png_rgb(path, kWidth, kHeight, window_pixels(), error)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(error.c_str());
            break;
        }
    std::remove(path.c_str());
}
// The reporter stores times in each benchmark's own unit, so this one has to match the libpng pair
// below or the ratios would be off by the unit's factor.
BENCHMARK(BM_fr_write_png_rgb)->Unit(benchmark::kMillisecond);

void libpng_bench(benchmark::State& state, bool no_filter) {
    const std::string path = shm_path(no_filter ? "libpng-none" : "libpng-default");
    for (auto _ : state)
        if (!write_libpng(path, window_pixels(), no_filter)) {
            state.SkipWithError("libpng failed");
            break;
        }
    std::remove(path.c_str());
}
void BM_libpng_level0_filter_none(benchmark::State& state) {
    libpng_bench(state, true);
}
void BM_libpng_level0_default_filters(benchmark::State& state) {
    libpng_bench(state, false);
}
BENCHMARK(BM_libpng_level0_filter_none)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libpng_level0_default_filters)->Unit(benchmark::kMillisecond);

// The checksummed bytes of the image: the filtered rows, about 1.9 MiB.
const std::vector<unsigned char>& checksum_input() {
    static const std::vector<unsigned char> bytes = [] {
        const std::vector<unsigned char>& rgb = window_pixels();
        const size_t row = size_t(kWidth) * 3;
        std::vector<unsigned char> out;
        for (size_t y = 0; y < size_t(kHeight); ++y) {
            // Each PNG row is preceded by its filter type, 0 for None, which makes 680 * 2881 =
            // 1959080 bytes.
            out.push_back(0);
            out.insert(out.end(), rgb.begin() + y * row, rgb.begin() + (y + 1) * row);
        }
        return out;
    }();
    return bytes;
}

void BM_crc32(benchmark::State& state) {
    const std::vector<unsigned char>& in = checksum_input();
    for (auto _ : state) benchmark::DoNotOptimize(fr_crc32(0, in.data(), in.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_crc32);

void BM_adler32(benchmark::State& state) {
    const std::vector<unsigned char>& in = checksum_input();
    // An Adler-32 starts from 1, where the CRC above starts from 0.
    for (auto _ : state) benchmark::DoNotOptimize(fr_adler32(1, in.data(), in.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_adler32);

void BM_memcpy(benchmark::State& state) {
    const std::vector<unsigned char>& in = checksum_input();
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        // Makes the compiler assume the copy is read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_memcpy);

}  // namespace

int main(int argc, char** argv) {
    // A goal of 0.5 asks for at most half of libpng's time: 4 ms against 10 ms prints 0.400 and
    // "met". A goal of 0 prints the ratio without a verdict, and a missed goal does not change the
    // exit status.
    return benchsupport::run_with_ratios(
        argc, argv,
        {{"fr_write_png_rgb / libpng level 0, filter None (960x680)", "BM_fr_write_png_rgb",
          "BM_libpng_level0_filter_none", 0.5},
         {"fr_write_png_rgb / libpng level 0, default filters", "BM_fr_write_png_rgb",
          "BM_libpng_level0_default_filters", 0.5},
         {"CRC-32 / memcpy of the same bytes (time)", "BM_crc32", "BM_memcpy", 0},
         {"Adler-32 / memcpy of the same bytes (time)", "BM_adler32", "BM_memcpy", 0}});
}
