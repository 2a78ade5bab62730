#include "tools/gif_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tibbly::tools {

namespace {

// Colours are counted in 5-bit-per-channel bins; the palette is the mean of each median-cut box.
constexpr int kBins = 32 * 32 * 32;
int binOf(QRgb c) { return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3); }

struct Bin {
  uint64_t count = 0, r = 0, g = 0, b = 0;
};

struct Box {
  std::vector<int> bins;  // non-empty bins in this box
  uint64_t count = 0;
};

int channel(int bin, int c) { return c == 0 ? (bin >> 10) & 31 : c == 1 ? (bin >> 5) & 31 : bin & 31; }

std::vector<QRgb> medianCut(const std::vector<Bin>& hist) {
  Box all;
  for (int i = 0; i < kBins; ++i) {
    if (hist[static_cast<size_t>(i)].count) {
      all.bins.push_back(i);
      all.count += hist[static_cast<size_t>(i)].count;
    }
  }
  std::vector<Box> boxes;
  if (!all.bins.empty()) boxes.push_back(std::move(all));
  while (boxes.size() < 256) {
    // Split the most populous box that still holds more than one bin, along its widest channel.
    int pick = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].bins.size() > 1 && (pick < 0 || boxes[i].count > boxes[static_cast<size_t>(pick)].count)) {
        pick = static_cast<int>(i);
      }
    }
    if (pick < 0) break;
    Box& box = boxes[static_cast<size_t>(pick)];
    int widest = 0, range = -1;
    for (int c = 0; c < 3; ++c) {
      auto [lo, hi] = std::minmax_element(box.bins.begin(), box.bins.end(),
                                          [c](int a, int b) { return channel(a, c) < channel(b, c); });
      if (channel(*hi, c) - channel(*lo, c) > range) {
        range = channel(*hi, c) - channel(*lo, c);
        widest = c;
      }
    }
    std::sort(box.bins.begin(), box.bins.end(), [widest](int a, int b) { return channel(a, widest) < channel(b, widest); });
    uint64_t half = 0;
    size_t cut = 0;
    while (cut + 1 < box.bins.size() && half + hist[static_cast<size_t>(box.bins[cut])].count <= box.count / 2) {
      half += hist[static_cast<size_t>(box.bins[cut++])].count;
    }
    cut = std::max<size_t>(cut, 1);
    Box upper;
    upper.bins.assign(box.bins.begin() + static_cast<long>(cut), box.bins.end());
    box.bins.resize(cut);
    box.count = 0;
    for (int b : box.bins) box.count += hist[static_cast<size_t>(b)].count;
    for (int b : upper.bins) upper.count += hist[static_cast<size_t>(b)].count;
    boxes.push_back(std::move(upper));
  }
  std::vector<QRgb> palette;
  for (const Box& box : boxes) {
    uint64_t n = 0, r = 0, g = 0, b = 0;
    for (int i : box.bins) {
      const Bin& bin = hist[static_cast<size_t>(i)];
      n += bin.count;
      r += bin.r;
      g += bin.g;
      b += bin.b;
    }
    palette.push_back(qRgb(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)));
  }
  if (palette.empty()) palette.push_back(qRgb(0, 0, 0));
  return palette;
}

// LZW with GIF's variable code width, packed least significant bit first.
class LzwWriter {
 public:
  explicit LzwWriter(std::string& out) : out_(out) {}

  void encode(const std::vector<uint8_t>& pixels) {
    std::vector<int16_t> table(static_cast<size_t>(4096) * 256, -1);
    auto reset = [&] {
      std::fill(table.begin(), table.end(), int16_t{-1});
      next_ = kEnd + 1;
      width_ = 9;
    };
    reset();
    put(kClear);
    if (pixels.empty()) {
      put(kEnd);
      flush();
      return;
    }
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
      const uint8_t k = pixels[i];
      const size_t key = static_cast<size_t>(prefix) * 256 + k;
      if (table[key] >= 0) {
        prefix = table[key];
        continue;
      }
      put(prefix);
      if (next_ < 4096) {
        table[key] = static_cast<int16_t>(next_++);
        if (next_ > (1 << width_) && width_ < 12) ++width_;
      } else {
        put(kClear);
        reset();
      }
      prefix = k;
    }
    put(prefix);
    put(kEnd);
    flush();
  }

 private:
  static constexpr int kClear = 256, kEnd = 257;

  void put(int code) {
    bits_ |= static_cast<uint32_t>(code) << nbits_;
    nbits_ += width_;
    while (nbits_ >= 8) {
      byte(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      nbits_ -= 8;
    }
  }
  void byte(char c) {
    block_.push_back(c);
    if (block_.size() == 255) emitBlock();
  }
  void emitBlock() {
    if (block_.empty()) return;
    out_.push_back(static_cast<char>(block_.size()));
    out_ += block_;
    block_.clear();
  }
  void flush() {
    if (nbits_ > 0) byte(static_cast<char>(bits_ & 0xFF));
    bits_ = 0;
    nbits_ = 0;
    emitBlock();
    out_.push_back('\0');
  }

  std::string& out_;
  std::string block_;
  uint32_t bits_ = 0;
  int nbits_ = 0;
  int next_ = kEnd + 1;
  int width_ = 9;
};

void le16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<int> gifDelays(size_t frames, double fps) {
  std::vector<int> delays;
  long done = 0;
  for (size_t i = 1; i <= frames; ++i) {
    const long at = std::lround(static_cast<double>(i) * 100.0 / fps);
    const int d = static_cast<int>(std::max(2L, at - done));
    delays.push_back(d);
    done += d;
  }
  return delays;
}

Expected<void> writeGif(const std::string& path, const std::vector<GifFrame>& frames, bool loopForever) {
  if (frames.empty()) return fail("no frames to write");
  const QSize size = frames.front().image.size();
  if (size.isEmpty() || size.width() > 65535 || size.height() > 65535) return fail("invalid animation size");
  std::vector<QImage> rgb;
  std::vector<Bin> hist(kBins);
  for (const GifFrame& f : frames) {
    if (f.image.size() != size) return fail("animation frames differ in size");
    rgb.push_back(f.image.convertToFormat(QImage::Format_RGB32));
    const QImage& img = rgb.back();
    for (int y = 0; y < img.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        Bin& b = hist[static_cast<size_t>(binOf(row[x]))];
        ++b.count;
        b.r += static_cast<uint64_t>(qRed(row[x]));
        b.g += static_cast<uint64_t>(qGreen(row[x]));
        b.b += static_cast<uint64_t>(qBlue(row[x]));
      }
    }
  }
  const std::vector<QRgb> palette = medianCut(hist);
  std::array<int16_t, kBins> nearest;
  nearest.fill(-1);
  auto indexOf = [&](QRgb c) {
    const int bin = binOf(c);
    int16_t& cached = nearest[static_cast<size_t>(bin)];
    if (cached < 0) {
      // Nearest palette colour to the mean of the bin's pixels (every pixel was counted above).
      const Bin& h = hist[static_cast<size_t>(bin)];
      const long n = static_cast<long>(std::max<uint64_t>(h.count, 1));
      const long r = static_cast<long>(h.r) / n, g = static_cast<long>(h.g) / n, b = static_cast<long>(h.b) / n;
      int best = 0;
      long bestDistance = -1;
      for (size_t i = 0; i < palette.size(); ++i) {
        const long dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g, db = qBlue(palette[i]) - b;
        const long d = 2 * dr * dr + 4 * dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = static_cast<int>(i);
        }
      }
      cached = static_cast<int16_t>(best);
    }
    return static_cast<uint8_t>(cached);
  };

  std::string out = "GIF89a";
  le16(out, size.width());
  le16(out, size.height());
  out.push_back(static_cast<char>(0xF7));  // global table of 256 entries, 8 bits a channel
  out.push_back('\0');                     // background index
  out.push_back('\0');                     // no aspect ratio
  for (size_t i = 0; i < 256; ++i) {
    const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
    out.push_back(static_cast<char>(qRed(c)));
    out.push_back(static_cast<char>(qGreen(c)));
    out.push_back(static_cast<char>(qBlue(c)));
  }
  if (loopForever) {
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    le16(out, 0);
    out.push_back('\0');
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()));
  for (size_t f = 0; f < frames.size(); ++f) {
    out += std::string("\x21\xF9\x04\x04", 4);  // graphic control: keep the frame, no transparency
    le16(out, std::clamp(frames[f].delayCs, 0, 65535));
    out.push_back('\0');
    out.push_back('\0');
    out.push_back('\x2C');
    le16(out, 0);
    le16(out, 0);
    le16(out, size.width());
    le16(out, size.height());
    out.push_back('\0');
    const QImage& img = rgb[f];
    size_t i = 0;
    for (int y = 0; y < img.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < img.width(); ++x) pixels[i++] = indexOf(row[x]);
    }
    out.push_back('\x08');  // minimum code size
    LzwWriter(out).encode(pixels);
  }
  out.push_back('\x3B');

  const std::string partial = path + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush()) {
      std::remove(partial.c_str());
      return fail("unable to write " + path);
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::remove(partial.c_str());
    return fail("unable to write " + path + ": " + ec.message());
  }
  return {};
}

}  // namespace tibbly::tools
