// Raw DEFLATE and CRC-32 checked against zlib: each side decodes what the
// other encodes at every level, damaged streams get the same verdict from
// both decoders, and our compressed sizes stay close to zlib's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Linear congruential generator modulo 2^64. A fixed seed gives a fixed sequence, so a failing
// trial can be repeated. next() drops the weak low 33 bits and returns the upper 31, so its
// results stay below 2^31.
struct Rng {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check for
// that. The cut to max happens after the whole file has been read.
Bytes read_file(const std::string& path, std::size_t max = SIZE_MAX) {
  std::ifstream f(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() > max) {
    b.resize(max);
  }
  return b;
}

Bytes zlib_deflate(const Bytes& in, int level, int strategy = Z_DEFAULT_STRATEGY,
                   int mem_level = 8) {
  // Window bits of -15 select raw DEFLATE with a 32 KB window and no zlib header or checksum. The
  // checks are EXPECT because ASSERT needs a function that returns void.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, mem_level, strategy), Z_OK);
  // deflateBound is an upper limit for these settings, so the single Z_FINISH call below can write
  // the whole stream.
  Bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZlibResult {
  bool ok = false;
  Bytes data;
  std::size_t consumed = 0;
};

// zlib's verdict on a raw stream: ok only when it reaches the end of the
// final block within `cap` bytes of output.
ZlibResult zlib_inflate(const Bytes& in, std::size_t cap) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  ZlibResult r;
  r.data.resize(cap);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = r.data.data();
  z.avail_out = static_cast<uInt>(cap);
  // Z_STREAM_END comes back only if the final block ended within cap. Truncated input, a full
  // buffer and damaged data give other codes, which all count as refusal.
  const int rc = inflate(&z, Z_FINISH);
  r.ok = rc == Z_STREAM_END;
  r.data.resize(z.total_out);
  // Input after the final block is left unread, so this can be less than in.size().
  r.consumed = z.total_in;
  inflateEnd(&z);
  return r;
}

// The last word may overshoot size, and the final resize can then cut inside a UTF-8 letter. That
// does not matter to a byte compressor.
Bytes make_text(std::size_t size, uint64_t seed) {
  static const char* words[] = {"mahkeme", "karar", "dava", "taraf", "ğüşiöç", "İSTANBUL",
                                "madde",   "hüküm", "ve",   "ile",   "\n",     "2024"};
  Rng rng{seed};
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng.next() % (sizeof words / sizeof *words)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    out.push_back(' ');
  }
  out.resize(size);
  return out;
}

Bytes make_random(std::size_t size, uint64_t seed) {
  Rng rng{seed};
  Bytes out(size);
  for (auto& x : out) {
    x = static_cast<uint8_t>(rng.next() >> 5);
  }
  return out;
}

struct Input {
  std::string name;
  Bytes data;
};

const std::vector<Input>& inputs();

// Streams of the shared inputs at the usual settings, made once: several
// tests need them and the large ones take a while at the dense levels.
const Bytes& ours_packed(const Input& in, int level) {
  // The key is the address of the Input, not its contents, so pass only elements of inputs(),
  // which live unchanged until the program ends. A temporary could reuse an old address and get
  // the wrong stream. Map nodes do not move, so returned references survive later insertions.
  static std::map<std::pair<const Input*, int>, Bytes> cache;
  auto [it, fresh] = cache.try_emplace({&in, level});
  if (fresh) {
    it->second = base::deflate_raw(in.data, level);
  }
  return it->second;
}
const Bytes& zlib_packed(const Input& in, int level) {
  static std::map<std::pair<const Input*, int>, Bytes> cache;
  auto [it, fresh] = cache.try_emplace({&in, level});
  if (fresh) {
    it->second = zlib_deflate(in.data, level);
  }
  return it->second;
}

const std::vector<Input>& inputs() {
  static const std::vector<Input> v = [] {
    std::vector<Input> v;
    v.push_back({"empty", {}});
    v.push_back({"one byte", {'x'}});
    v.push_back({"small text", make_text(700, 1)});
    v.push_back({"text 100 KB", make_text(100000, 2)});
    v.push_back({"random 100 KB", make_random(100000, 3)});
    v.push_back({"zeros 1 MB", Bytes(1 << 20, 0)});
    {
      // Repeats at distance 17, shorter than the longest match of 258, so matches can overlap the
      // bytes they are producing.
      Bytes p(200000);
      for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>("0123456789abcdefg"[i % 17]);
      }
      v.push_back({"period 17", p});
    }
    v.push_back({"UnicodeData.txt", read_file("/usr/share/unicode/UnicodeData.txt")});
    v.push_back({"cmake 3 MB", read_file("/usr/bin/cmake", 3 << 20)});
    return v;
  }();
  return v;
}

TEST(DeflateZlib, ZlibInflatesOurOutputAtEveryLevel) {
  for (const Input& in : inputs()) {
    // read_file returns nothing for a missing file; without this check such an input would pass as
    // a second empty case.
    ASSERT_TRUE(in.name == "empty" || !in.data.empty()) << in.name << " missing";
    for (int level = 0; level <= 9; ++level) {
      const Bytes& packed = ours_packed(in, level);
      // One byte of room beyond the expected size lets output that runs too long show up, and
      // keeps the buffer non-null for the empty input.
      const ZlibResult z = zlib_inflate(packed, in.data.size() + 1);
      ASSERT_TRUE(z.ok) << in.name << " level " << level;
      ASSERT_TRUE(z.data == in.data) << in.name << " level " << level;
      EXPECT_EQ(z.consumed, packed.size()) << in.name << " level " << level;
    }
  }
}

TEST(DeflateZlib, WeInflateZlibOutputAtEveryLevelAndStrategy) {
  struct Setting {
    int strategy;
    int mem_level;
  };
  const Setting settings[] = {{Z_DEFAULT_STRATEGY, 8},
                              {Z_DEFAULT_STRATEGY, 1},
                              {Z_DEFAULT_STRATEGY, 9},
                              {Z_FILTERED, 8},
                              {Z_HUFFMAN_ONLY, 8},
                              {Z_RLE, 8},
                              {Z_FIXED, 8}};
  for (const Input& in : inputs()) {
    for (int level = 0; level <= 9; ++level) {
      for (const Setting& s : settings) {
        const bool usual = s.strategy == Z_DEFAULT_STRATEGY && s.mem_level == 8;
        // The usual setting runs at all ten levels. The others run at level 6, and the default
        // strategy with memory level 1 or 9 also at levels 1, 5 and 9: 10 + 6 + 6 = 22 streams per
        // input.
        if (!usual && level != 6 && !(s.strategy == Z_DEFAULT_STRATEGY && level % 4 == 1)) {
          continue;
        }
        const Bytes packed =
            usual ? zlib_packed(in, level) : zlib_deflate(in.data, level, s.strategy, s.mem_level);
        // The limit equals the plain size, so output that fills it to the last byte must still be
        // accepted.
        auto r = base::inflate_raw(packed, in.data.size(), in.data.size());
        ASSERT_TRUE(r.has_value()) << in.name << " level " << level << ": " << r.error().message;
        ASSERT_TRUE(r->data == in.data) << in.name << " level " << level;
        EXPECT_EQ(r->consumed, packed.size()) << in.name << " level " << level;
      }
    }
  }
}

// Both decoders must agree on every damaged stream: both refuse it, or both
// decode the same bytes from the same number of input bytes.
TEST(DeflateZlib, DamagedStreamsGetZlibsVerdict) {
  const Bytes text = make_text(4000, 5);
  std::vector<Bytes> streams = {
      zlib_deflate(text, 6),
      zlib_deflate(text, 1),
      zlib_deflate(text, 6, Z_FIXED),
      zlib_deflate(text, 0),
      zlib_deflate(make_random(2000, 6), 9),
      zlib_deflate(Bytes(5000, 'q'), 9),
      base::deflate_raw(text, 6),
  };
  // Damage can make a short stream expand enormously. Both decoders get the same cap, so that
  // running into it counts as refusal on both sides.
  constexpr std::size_t kCap = 1 << 20;
  Rng rng{77};
  int agreed_ok = 0;
  for (const Bytes& s : streams) {
    // Every truncation point.
    for (std::size_t n = 0; n < s.size(); ++n) {
      const Bytes cut(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
      const ZlibResult z = zlib_inflate(cut, kCap);
      auto ours = base::inflate_raw(cut, kCap);
      ASSERT_EQ(ours.has_value(), z.ok) << "truncated at " << n;
    }
    for (int trial = 0; trial < 3000; ++trial) {
      Bytes d = s;
      const unsigned flips = 1 + rng.next() % 4;
      for (unsigned f = 0; f < flips; ++f) {
        // Even trials damage only the first 64 bytes, where the first block's header and code
        // tables lie; odd trials spread the flips over the whole stream.
        const std::size_t limit = (trial % 2 == 0) ? std::min<std::size_t>(s.size(), 64) : s.size();
        const std::size_t bit = rng.next() % (limit * 8);
        // Bit 21, for example, is bit 5 of byte 2. Two flips may hit the same bit and cancel out.
        d[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      const ZlibResult z = zlib_inflate(d, kCap);
      auto ours = base::inflate_raw(d, kCap);
      ASSERT_EQ(ours.has_value(), z.ok)
          << "trial " << trial << (ours ? std::string() : ": " + ours.error().message);
      if (z.ok) {
        ++agreed_ok;
        ASSERT_TRUE(ours->data == z.data) << "trial " << trial;
        // A flip can end the stream early, so the count is compared with zlib's and not with
        // d.size().
        ASSERT_EQ(ours->consumed, z.consumed) << "trial " << trial;
      }
    }
  }
  // Some flips land in literals and still decode: the comparison of outputs
  // above must have had work to do.
  EXPECT_GT(agreed_ok, 100);
}

TEST(DeflateZlib, CompressedSizeStaysNearZlibs) {
  // At most 3% above zlib at any level (level 0 stores in the same blocks).
  const double allowed[10] = {1.0, 1.03, 1.03, 1.03, 1.03, 1.03, 1.03, 1.03, 1.03, 1.03};
  for (const Input& in : inputs()) {
    if (in.data.size() < 50000) {
      continue;
    }
    for (int level = 0; level <= 9; ++level) {
      const double ours = static_cast<double>(ours_packed(in, level).size());
      const double theirs = static_cast<double>(zlib_packed(in, level).size());
      // The 64 bytes are slack for small differences: 10000 bytes from zlib allow 10364 at level 6
      // and 10064 at level 0.
      EXPECT_LE(ours, theirs * allowed[level] + 64)
          << in.name << " level " << level << ": " << ours << " vs zlib " << theirs;
    }
  }
}

TEST(DeflateZlib, Crc32EqualsZlibs) {
  const Bytes data = make_random(1 << 16, 8);
  Rng rng{3};
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t off = rng.next() % data.size();
    // The + 1 lets a slice reach the end of the data; length 0 is possible too.
    const std::size_t len = rng.next() % (data.size() - off + 1);
    // Seed 0 starts a fresh checksum; other seeds stand for a CRC continued from earlier data.
    const uint32_t seed = trial % 3 == 0 ? 0 : rng.next();
    const uint32_t theirs =
        static_cast<uint32_t>(::crc32(seed, data.data() + off, static_cast<uInt>(len)));
    ASSERT_EQ(base::crc32(std::span<const uint8_t>(data).subspan(off, len), seed), theirs)
        << off << " " << len;
  }
}

} // namespace
