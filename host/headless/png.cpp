#include "host/headless/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/headless/output_file.h"
#include "host/platform/platform.h"

namespace host {
namespace {

// libpng reports errors by longjmp out of its calls; the message is kept here
// first.
struct ErrorState {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (state != nullptr) state->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Through OutputFile rather than libpng's stdio calls, so that a write
// that fails keeps its errno.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  if (!file->stream().write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size))) {
    png_error(png, "write failed");
  }
}

void OnPngFlush(png_structp) {}

// What one file holds, and how it is compressed.
struct Image {
  int width = 0;
  int height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  const png_color* palette = nullptr;  // PNG_COLOR_TYPE_PALETTE only
  int palette_size = 0;
  png_bytep* rows = nullptr;
  // Left to libpng when negative: for RGB, level 6, a filter chosen a row
  // and zlib's strategy for filtered data.
  int level = -1;
  int strategy = -1;
  int filters = -1;
};

// Everything that touches the jump buffer lives in one frame with no objects
// that need destructors, so the longjmp skips nothing.
bool Encode(OutputFile* file, const Image& image, ErrorState* state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, file, OnPngWrite, OnPngFlush);
  // Fixed settings and no tIME chunk: the same frame gives the same file.
  if (image.level >= 0) png_set_compression_level(png, image.level);
  if (image.strategy >= 0) png_set_compression_strategy(png, image.strategy);
  if (image.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, image.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.bit_depth, image.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, image.palette, image.palette_size);
    // Every position is in the palette by the way it was made; libpng's look
    // at every dot for one that is not would cost a sixth of the writing.
    png_set_check_for_invalid_index(png, 0);
  }
  png_set_rows(png, info, image.rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteImage(const std::string& path, const Image& image, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  OutputFile file;
  if (!file.Open(path)) return fail(file.reason());
  ErrorState state;
  const bool encoded = Encode(&file, image, &state);
  const bool closed = file.Close();
  if (!encoded || !closed) {
    // A part of a picture is no use; but a link or a device in the file's
    // place is the user's, not ours to remove.
    platform::RemovePartialFile(path);
    // The system's reason when a write failed, else libpng's.
    return fail(!file.reason().empty() ? file.reason() : state.message.empty() ? "write failed" : state.message);
  }
  return true;
}

// A frame's colours as a PNG palette, and its dots as positions in it. Each
// 8-bit RGB colour the dots show is there once: two DAC entries of one colour
// are one position, and one entry that a raster effect changes down the
// frame is as many as the colours it takes.
//
// The frame is taken in bands of rows that show one DAC, the whole frame when
// nothing changes it: first which entries each band shows, which gives the
// palette, its size and so the bits a dot needs; then each row through its
// band's table of positions, packed. Both steps take a few instructions a dot,
// and eight dots that repeat the eight before (a run of background) the cost
// of a compare, which matters here: a text frame has 288,000 dots, and zlib,
// at the level screens are written with, takes little more than a
// nanosecond a byte.
class FramePaletteMap {
 public:
  // False when the frame shows more than 256 colours.
  bool Build(const pc::IndexedFrame& frame, bool fewest_bits) {
    width_ = static_cast<std::size_t>(frame.width);
    colours_.clear();
    band_first_row_.clear();
    bands_.clear();
    std::array<pc::DacColor, 256> dac = frame.palette.start;
    const std::vector<pc::DacChange>& changes = frame.palette.changes;
    std::size_t next_change = 0;
    const std::uint8_t* entries = frame.entries.data();
    for (int y = 0; y < frame.height;) {
      // The band from row y: the rows before the next change reaches one.
      for (; next_change < changes.size() && changes[next_change].line <= y * frame.lines_per_row; ++next_change) {
        dac[changes[next_change].index] = changes[next_change].color;
      }
      int end = frame.height;
      if (next_change < changes.size()) {
        // The first row whose line the change reaches.
        const int line = changes[next_change].line;
        end = std::min(end, (line + frame.lines_per_row - 1) / frame.lines_per_row);
      }
      std::array<std::uint8_t, 256> shown{};
      MarkShown(entries + static_cast<std::size_t>(y) * width_, static_cast<std::size_t>(end - y) * width_, &shown);
      std::array<std::uint8_t, 256> position{};
      for (std::size_t e = 0; e < 256; ++e) {
        if (!shown[e]) continue;
        const int slot = SlotFor(dac[e]);
        if (slot < 0) return false;
        position[e] = static_cast<std::uint8_t>(slot);
      }
      band_first_row_.push_back(y);
      bands_.push_back(position);
      y = end;
    }
    const std::size_t n = colours_.size();
    bit_depth_ = !fewest_bits || n > 16 ? 8 : n > 4 ? 4 : n > 2 ? 2 : 1;
    stride_ = (width_ * static_cast<std::size_t>(bit_depth_) + 7) / 8;
    packed_.assign(stride_ * static_cast<std::size_t>(frame.height), 0);
    switch (bit_depth_) {
      case 1: PackAll<1>(frame); break;
      case 2: PackAll<2>(frame); break;
      case 4: PackAll<4>(frame); break;
      default: PackAll<8>(frame); break;
    }
    return true;
  }

  int bit_depth() const { return bit_depth_; }
  const std::vector<png_color>& colours() const { return colours_; }
  // Rows of positions, `bit_depth` bits a dot, the leftmost in a byte's high
  // bits; each row starts a byte, `stride` bytes apart.
  const std::uint8_t* rows() const { return packed_.data(); }
  std::size_t stride() const { return stride_; }

 private:
  int SlotFor(const pc::DacColor& dac) {
    const png_color c{pc::Widen6(dac.r), pc::Widen6(dac.g), pc::Widen6(dac.b)};
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      if (colours_[i].red == c.red && colours_[i].green == c.green && colours_[i].blue == c.blue) {
        return static_cast<int>(i);
      }
    }
    if (colours_.size() == 256) return -1;
    colours_.push_back(c);
    return static_cast<int>(colours_.size() - 1);
  }

  // Marks the entries of `size` dots from `dots`. Eight at a time, and those
  // that repeat the eight before (a run of background) at the cost of a
  // compare.
  static void MarkShown(const std::uint8_t* dots, std::size_t size, std::array<std::uint8_t, 256>* shown) {
    std::uint64_t before = 0;
    std::size_t i = 0;
    if (size >= 8) {
      std::memcpy(&before, dots, 8);
      before = ~before;  // unlike the first eight, so they are marked
    }
    for (; i + 8 <= size; i += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, dots + i, 8);
      if (eight == before) continue;
      before = eight;
      for (std::size_t k = 0; k < 8; ++k) (*shown)[dots[i + k]] = 1;
    }
    for (; i < size; ++i) (*shown)[dots[i]] = 1;
  }

  // Each row through its band's positions, eight dots (kDepth bytes) at a
  // time, and eight that repeat the eight before copied as they were packed.
  template <int kDepth>
  void PackAll(const pc::IndexedFrame& frame) {
    for (std::size_t band = 0; band < bands_.size(); ++band) {
      const std::uint8_t* position = bands_[band].data();
      const int end = band + 1 < bands_.size() ? band_first_row_[band + 1] : frame.height;
      for (int y = band_first_row_[band]; y < end; ++y) {
        const std::uint8_t* src = frame.entries.data() + static_cast<std::size_t>(y) * width_;
        std::uint8_t* dst = packed_.data() + static_cast<std::size_t>(y) * stride_;
        std::uint64_t before = 0;
        std::uint8_t packed[kDepth] = {};
        std::size_t x = 0;
        if (width_ >= 8) {
          std::memcpy(&before, src, 8);
          before = ~before;
        }
        for (; x + 8 <= width_; x += 8, dst += kDepth) {
          std::uint64_t eight;
          std::memcpy(&eight, src + x, 8);
          if (eight != before) {
            before = eight;
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < 8; ++i) bits = bits << kDepth | position[src[x + i]];
            for (int b = 0; b < kDepth; ++b) packed[b] = static_cast<std::uint8_t>(bits >> (8 * (kDepth - 1 - b)));
          }
          std::memcpy(dst, packed, kDepth);
        }
        // The last few dots, the byte they end in filled with zeros.
        if (x < width_) {
          const std::size_t dots = width_ - x;
          const std::size_t bytes = (dots * kDepth + 7) / 8;
          std::uint64_t bits = 0;
          for (std::size_t i = 0; i < dots; ++i) bits = bits << kDepth | position[src[x + i]];
          bits <<= bytes * 8 - dots * kDepth;
          for (std::size_t b = 0; b < bytes; ++b) dst[b] = static_cast<std::uint8_t>(bits >> (8 * (bytes - 1 - b)));
        }
      }
    }
  }

  std::size_t width_ = 0;
  std::vector<png_color> colours_;
  std::vector<int> band_first_row_;
  std::vector<std::array<std::uint8_t, 256>> bands_;
  int bit_depth_ = 8;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> packed_;
};

}  // namespace

bool WritePng(const std::string& path, const pc::RgbFrame& frame, std::string* error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) *
                              static_cast<std::size_t>(frame.height) * 3) {
    if (error != nullptr) *error = "frame has no picture or a wrong size";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng only reads the rows it is given to write.
    rows[y] = const_cast<png_bytep>(frame.rgb.data() + y * static_cast<std::size_t>(frame.width) * 3);
  }
  Image image;
  image.width = frame.width;
  image.height = frame.height;
  image.rows = rows.data();
  image.level = 6;
  return WriteImage(path, image, error);
}

// Screens are pictures of few colours in long runs (text on a background, the
// intro's picture in 188 colours): no filter, whose only work
// is to copy the row; the fewest bits a dot that hold the colours, which
// halves what there is to compress for text; and zlib's fastest level, its
// matches along the row and from the row above finding the runs and the
// repeated glyph rows. The measurements behind the choice are in
// docs/performance.md (bench/appform_bench, BM_WriteScreenPngSettings).
const PngSettings kScreenPngSettings{1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE, true};

bool WritePng(const std::string& path, const pc::IndexedFrame& frame, std::string* error,
              const PngSettings& settings) {
  if (frame.width <= 0 || frame.height <= 0 || frame.lines_per_row <= 0 ||
      frame.entries.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)) {
    if (error != nullptr) *error = "frame has no picture or a wrong size";
    return false;
  }
  FramePaletteMap map;
  if (!map.Build(frame, settings.fewest_bits)) {
    // More colours than a palette holds (a raster effect over a picture of
    // many): the dots' colours as they are.
    pc::RgbFrame rgb;
    pc::ColourFrame(frame, rgb);
    return WritePng(path, rgb, error);
  }
  Image image;
  image.width = frame.width;
  image.height = frame.height;
  image.colour_type = PNG_COLOR_TYPE_PALETTE;
  image.bit_depth = map.bit_depth();
  image.palette = map.colours().data();
  image.palette_size = static_cast<int>(map.colours().size());
  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(map.rows() + y * map.stride());
  image.rows = rows.data();
  image.level = settings.level;
  image.strategy = settings.strategy;
  image.filters = settings.filters;
  return WriteImage(path, image, error);
}

bool DecodePng(const unsigned char* data, std::size_t size, pc::RgbFrame* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data, size) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace host
