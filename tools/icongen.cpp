// icongen: makes the desktop icons from the intro picture.
//
//   icongen INTRO.bmp OUTDIR           writes OUTDIR/appform-N.png for every size
//   icongen --check INTRO.bmp OUTDIR   exit 1 unless those files show exactly
//                                      what would be written now
//
// The icon is a square cut from the picture's top left: from 64 pixels up the
// "vA" of the logo between the two copper bars; below that the logo's "v"
// alone, which still reads as a letter at 16 pixels where the "vA" becomes
// stripes. Every size is resampled from its square by exact area averaging
// in integers (each icon pixel the mean of the picture pixels it covers,
// weighted by how much of each it covers), so the result is the same on every
// machine and a 128 or 256 pixel icon keeps the picture's hard pixel edges.
//
// The icons are committed, as the picture is, so that no build (a cross
// build, one without the tests) has to run a tool; the test suite runs
// --check to keep them in step with the picture.

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Crop {
  int x, y, size;
};
constexpr Crop kLogoCrop = {14, 4, 88};
constexpr Crop kLetterCrop = {10, 33, 44};
constexpr Crop CropFor(int n) { return n < 64 ? kLetterCrop : kLogoCrop; }
constexpr std::array<int, 8> kSizes = {16, 22, 24, 32, 48, 64, 128, 256};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel
};

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The intro's bitmap: 8 bits a pixel, a 256-entry table of blue, green, red,
// 0, rows without padding stored top row first.
bool ReadIntro(const std::string& path, Picture* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 54 + 1024 || b[0] != 'B' || b[1] != 'M' || Le(b, 28, 2) != 8) {
    *error = path + ": not an 8-bit Windows bitmap";
    return false;
  }
  const std::uint32_t offset = Le(b, 10, 4);
  const int width = static_cast<int>(Le(b, 18, 4));
  const int height = static_cast<int>(Le(b, 22, 4));
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  if (width < kLogoCrop.x + kLogoCrop.size || height < kLetterCrop.y + kLetterCrop.size ||
      offset + stride * static_cast<std::size_t>(height) > b.size()) {
    *error = path + ": smaller than the icon's square";
    return false;
  }
  out->width = width;
  out->height = height;
  out->rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto index = static_cast<std::uint8_t>(b[offset + static_cast<std::size_t>(y) * stride +
                                                      static_cast<std::size_t>(x)]);
      const std::size_t entry = 54 + static_cast<std::size_t>(index) * 4;
      std::uint8_t* px = &out->rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)) * 3];
      px[0] = static_cast<std::uint8_t>(b[entry + 2]);
      px[1] = static_cast<std::uint8_t>(b[entry + 1]);
      px[2] = static_cast<std::uint8_t>(b[entry]);
    }
  }
  return true;
}

// How much of picture pixel i (of the square's `size`) icon pixel o (of n)
// covers, in units of 1/n of a picture pixel: picture pixel i spans
// [i*n, (i+1)*n) and icon pixel o spans [o*size, (o+1)*size).
int Overlap(int i, int o, int n, int size) {
  const int lo = std::max(i * n, o * size);
  const int hi = std::min((i + 1) * n, (o + 1) * size);
  return hi > lo ? hi - lo : 0;
}

std::vector<std::uint8_t> Icon(const Picture& picture, int n) {
  const Crop crop = CropFor(n);
  const int crop_size = crop.size, crop_x = crop.x, crop_y = crop.y;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 3);
  const std::int64_t total = static_cast<std::int64_t>(crop_size) * crop_size;
  for (int oy = 0; oy < n; ++oy) {
    for (int ox = 0; ox < n; ++ox) {
      std::array<std::int64_t, 3> sum{};
      for (int iy = oy * crop_size / n; iy < crop_size && iy * n < (oy + 1) * crop_size; ++iy) {
        const int wy = Overlap(iy, oy, n, crop_size);
        for (int ix = ox * crop_size / n; ix < crop_size && ix * n < (ox + 1) * crop_size; ++ix) {
          const std::int64_t w = static_cast<std::int64_t>(wy) * Overlap(ix, ox, n, crop_size);
          const std::uint8_t* px =
              &picture.rgb[(static_cast<std::size_t>(crop_y + iy) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(crop_x + ix)) * 3];
          for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += w * px[c];
        }
      }
      std::uint8_t* o = &out[(static_cast<std::size_t>(oy) * static_cast<std::size_t>(n) + static_cast<std::size_t>(ox)) * 3];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((sum[static_cast<std::size_t>(c)] + total / 2) / total);
    }
  }
  return out;
}

std::string IconPath(const std::string& dir, int n) { return dir + "/appform-" + std::to_string(n) + ".png"; }

bool WriteIcon(const std::string& path, const std::vector<std::uint8_t>& rgb, int n) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(n);
  image.height = static_cast<png_uint_32>(n);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    std::cerr << "icongen: " << path << ": " << image.message << '\n';
    return false;
  }
  return true;
}

// The pixels of an icon file, or a reason it has none that match.
bool IconMatches(const std::string& path, const std::vector<std::uint8_t>& rgb, int n, std::string* why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    *why = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  if (image.width != static_cast<png_uint_32>(n) || image.height != static_cast<png_uint_32>(n)) {
    png_image_free(&image);
    *why = "is " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", not " +
           std::to_string(n) + "x" + std::to_string(n);
    return false;
  }
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    *why = image.message;
    return false;
  }
  if (pixels != rgb) {
    *why = "shows other pixels than the intro picture gives now; run icongen again";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 3 && !check) {
    std::cerr << "usage: icongen [--check] INTRO.bmp OUTDIR\n";
    return 2;
  }
  const std::string bmp = argv[check ? 2 : 1];
  const std::string dir = argv[check ? 3 : 2];
  Picture picture;
  std::string error;
  if (!ReadIntro(bmp, &picture, &error)) {
    std::cerr << "icongen: " << error << '\n';
    return 2;
  }
  bool ok = true;
  for (const int n : kSizes) {
    const std::vector<std::uint8_t> rgb = Icon(picture, n);
    const std::string path = IconPath(dir, n);
    if (check) {
      std::string why;
      if (!IconMatches(path, rgb, n, &why)) {
        std::cerr << "icongen: " << path << ": " << why << '\n';
        ok = false;
      }
    } else {
      ok = WriteIcon(path, rgb, n) && ok;
    }
  }
  return ok ? 0 : 1;
}
