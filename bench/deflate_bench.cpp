// Our raw DEFLATE against zlib on a corpus of real text and binary files
// plus generated data: inflate time, deflate time at levels 1 and 6, and
// compressed sizes. libdeflate, the faster whole-buffer decoder, is the
// stronger inflate peer, also timed input by input. Ends with a table of
// ratios (ours / peer).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/deflate.h"
#include "bench/collecting_reporter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The path of a corpus file, or a label for generated data, is the name printed in the closing
// table. The uncompressed bytes are both the input of the deflate benchmarks and the size that
// inflated output is checked against.
struct Item {
  std::string name;
  Bytes data;
  Bytes zlib6; // zlib's level-6 stream, which both decoders inflate
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, the same as an empty file, and corpus() tests for that.
Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Negative window bits ask zlib for raw DEFLATE with a 32 KB window and no zlib header or
// checksum, the format that the raw decoders here expect. The output buffer is sized by
// deflateBound, so one call with Z_FINISH can complete the stream, and it is then cut to
// total_out. Setup, allocation and teardown are inside the call, so deflate_zlib times them too.
Bytes zlib_deflate(const Bytes& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The caller sizes the output to the expected length beforehand; nothing here grows it. With
// Z_FINISH, zlib returns Z_STREAM_END only when the whole stream has been decoded into that
// buffer, so a damaged stream or a short buffer gives false.
bool zlib_inflate(const Bytes& in, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Generated data: log-like text lines and binary records.
Bytes generated_text(std::size_t size) {
  static const char* words[] = {"mahkeme",  "karar",  "dava",  "taraf", "hüküm",  "gerekçe",
                                "İstanbul", "Ankara", "madde", "kanun", "sayılı", "tarihli"};
  // A fixed seed makes the data the same on each run, so sizes and times can be compared between
  // runs.
  uint64_t s = 12345;
  Bytes out;
  while (out.size() < size) {
    // A linear congruential step that relies on unsigned 64-bit wraparound. The picks below shift
    // right first because the low bits of such a generator repeat after short periods.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const char* w = words[(s >> 33) % 12];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    // About one separator in nine is a newline, which gives lines of uneven length.
    out.push_back(((s >> 40) % 9 == 0) ? '\n' : ' ');
  }
  // The last word may overshoot the size, so the tail is cut, possibly inside a word or a
  // multi-byte UTF-8 letter.
  out.resize(size);
  return out;
}
// Records of six bytes: a little-endian 32-bit counter that rises by 1 to 4, one noisy byte, and
// one byte from 0 to 2. For 1 << 20 bytes the loop writes 174763 records, 1048578 bytes, and the
// final resize drops the last two.
Bytes generated_binary(std::size_t size) {
  uint64_t s = 999;
  Bytes out;
  uint32_t counter = 0;
  while (out.size() < size) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    counter += 1 + static_cast<uint32_t>((s >> 33) % 4);
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<uint8_t>(counter >> (8 * i)));
    }
    out.push_back(static_cast<uint8_t>(s >> 50));
    out.push_back(static_cast<uint8_t>((s >> 45) % 3));
  }
  out.resize(size);
  return out;
}

// Built on the first call and kept until the program ends, so references to items stay valid
// across benchmarks. main calls it while registering, which keeps file reading and the level-6
// compression out of the timed loops.
std::vector<Item>& corpus() {
  static std::vector<Item> items = [] {
    std::vector<Item> v;
    for (const char* path :
         {"/usr/share/unicode/UnicodeData.txt", "/usr/share/unicode/NamesList.txt",
          "/usr/share/unicode/allkeys.txt", "/usr/bin/cmake"}) {
      Bytes d = read_file(path);
      if (d.empty()) {
        std::fprintf(stderr, "missing corpus file %s\n", path);
      }
      // The item is added even when its file is missing, so an index in an inflate_item name means
      // the same input on each machine.
      v.push_back({path, std::move(d), {}});
    }
    v.push_back({"generated text", generated_text(2 << 20), {}});
    v.push_back({"generated binary", generated_binary(1 << 20), {}});
    for (Item& it : v) {
      it.zlib6 = zlib_deflate(it.data, 6);
    }
    return v;
  }();
  return items;
}

// Counts uncompressed bytes. Inflate and deflate both report throughput from it, so their rates
// have the same basis.
int64_t corpus_bytes() {
  int64_t n = 0;
  for (const Item& it : corpus()) {
    n += static_cast<int64_t>(it.data.size());
  }
  return n;
}

// One inflate of an item by each decoder, false on a failure. Each output is
// allocated per call, as our decoder allocates its own.
bool inflate_once_ours(const Item& it) {
  auto r = base::inflate_raw(it.zlib6, it.data.size(), it.data.size());
  if (!r || r->data.size() != it.data.size()) {
    return false;
  }
  benchmark::DoNotOptimize(r->data.data());
  return true;
}

// Passing &n makes libdeflate accept output shorter than the buffer and report its length, which
// is why n is compared with the expected size. The vector zero-fills its buffer, and that cost is
// part of the timed work, as it is in inflate_zlib.
bool inflate_once_libdeflate(libdeflate_decompressor* d, const Item& it) {
  Bytes out(it.data.size());
  std::size_t n = 0;
  if (libdeflate_deflate_decompress(d, it.zlib6.data(), it.zlib6.size(), out.data(), out.size(),
                                    &n) != LIBDEFLATE_SUCCESS ||
      n != it.data.size()) {
    return false;
  }
  benchmark::DoNotOptimize(out.data());
  return true;
}

using Decompressor =
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;

// The smart pointer owns the decompressor and releases it with libdeflate's own free function.
Decompressor make_decompressor() {
  return Decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
}

void inflate_ours(benchmark::State& state) {
  for (auto _ : state) {
    for (const Item& it : corpus()) {
      if (!inflate_once_ours(it)) {
        state.SkipWithError("inflate failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void inflate_zlib(benchmark::State& state) {
  for (auto _ : state) {
    for (const Item& it : corpus()) {
      // Allocated each time, as our decoder allocates its output.
      Bytes out(it.data.size());
      if (!zlib_inflate(it.zlib6, out)) {
        state.SkipWithError("inflate failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void inflate_libdeflate(benchmark::State& state) {
  // Made once outside the loop and reused for all items, so its allocation is not timed.
  const Decompressor d = make_decompressor();
  for (auto _ : state) {
    for (const Item& it : corpus()) {
      if (!inflate_once_libdeflate(d.get(), it)) {
        state.SkipWithError("inflate failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

// One corpus item inflated by us or by libdeflate, for the ratio per input.
void inflate_item(benchmark::State& state, std::size_t index, bool ours) {
  const Item& it = corpus()[index];
  const Decompressor d = make_decompressor();
  for (auto _ : state) {
    if (!(ours ? inflate_once_ours(it) : inflate_once_libdeflate(d.get(), it))) {
      state.SkipWithError("inflate failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(it.data.size()));
}

void deflate_ours(benchmark::State& state, int level) {
  int64_t packed = 0;
  for (auto _ : state) {
    // Reset on each pass so that the counter holds the packed size of one pass over the corpus,
    // however many iterations the library chooses.
    packed = 0;
    for (const Item& it : corpus()) {
      const Bytes out = base::deflate_raw(it.data, level);
      packed += static_cast<int64_t>(out.size());
    }
  }
  // The counter name must match the one main gives to CollectingReporter, and the one in
  // deflate_zlib, or the size ratio is not printed.
  state.counters["packed_bytes"] = static_cast<double>(packed);
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void deflate_zlib(benchmark::State& state, int level) {
  int64_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Item& it : corpus()) {
      const Bytes out = zlib_deflate(it.data, level);
      packed += static_cast<int64_t>(out.size());
    }
  }
  state.counters["packed_bytes"] = static_cast<double>(packed);
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

} // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("inflate/ours", inflate_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("inflate/zlib", inflate_zlib)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("inflate/libdeflate", inflate_libdeflate)
      ->Unit(benchmark::kMillisecond);
  // Registers a pair for each corpus item. The names carry only the index, and the closing table
  // maps it back to the item's name.
  for (std::size_t i = 0; i < corpus().size(); ++i) {
    for (bool ours : {true, false}) {
      const std::string name =
          "inflate_item" + std::to_string(i) + (ours ? "/ours" : "/libdeflate");
      benchmark::RegisterBenchmark(name.c_str(), inflate_item, i, ours)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (int level : {1, 6}) {
    const std::string l = "deflate_l" + std::to_string(level);
    benchmark::RegisterBenchmark((l + "/ours").c_str(), deflate_ours, level)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((l + "/zlib").c_str(), deflate_zlib, level)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  std::printf("corpus: %zu items, %lld bytes\n", corpus().size(),
              static_cast<long long>(corpus_bytes()));
  bench::CollectingReporter reporter("packed_bytes");
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nours / zlib\n");
  for (const char* op : {"inflate", "deflate_l1", "deflate_l6"}) {
    const std::string ours = std::string(op) + "/ours";
    const std::string zlib = std::string(op) + "/zlib";
    // A --benchmark_filter can leave out either side. Testing with count first matters because
    // operator[] would insert a zero and the ratio would be meaningless.
    if (!reporter.times.count(ours) || !reporter.times.count(zlib)) {
      continue;
    }
    // Below 1 means ours is faster: 12 ms against 10 ms prints 1.200. Both sides are registered in
    // milliseconds, so the units cancel.
    std::printf("%-11s time %.3f", op, reporter.times[ours] / reporter.times[zlib]);
    // The inflate benchmarks set no packed_bytes counter, so their row shows time alone.
    if (reporter.values.count(ours) && reporter.values.count(zlib)) {
      std::printf("  size %.4f (%.0f vs %.0f bytes)", reporter.values[ours] / reporter.values[zlib],
                  reporter.values[ours], reporter.values[zlib]);
    }
    std::printf("\n");
  }
  if (reporter.times.count("inflate/ours") && reporter.times.count("inflate/libdeflate")) {
    std::printf("\nours / libdeflate\ninflate     time %.3f\n",
                reporter.times["inflate/ours"] / reporter.times["inflate/libdeflate"]);
  }
  for (std::size_t i = 0; i < corpus().size(); ++i) {
    const std::string item = "inflate_item" + std::to_string(i);
    if (reporter.times.count(item + "/ours") && reporter.times.count(item + "/libdeflate")) {
      std::printf("  %-36s time %.3f\n", corpus()[i].name.c_str(),
                  reporter.times[item + "/ours"] / reporter.times[item + "/libdeflate"]);
    }
  }
  benchmark::Shutdown();
  return 0;
}
