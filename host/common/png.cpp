#include "host/common/png.h"

#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "host/common/output_file.h"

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

// Everything that touches the jump buffer lives in one frame with no objects
// that need destructors, so the longjmp skips nothing.
bool Encode(OutputFile* file, const pc::RgbFrame& frame, png_bytep* rows, ErrorState* state) {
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
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const pc::RgbFrame& frame, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) *
                              static_cast<std::size_t>(frame.height) * 3) {
    return fail("frame has no picture or a wrong size");
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng only reads the rows it is given to write.
    rows[y] = const_cast<png_bytep>(frame.rgb.data() + y * static_cast<std::size_t>(frame.width) * 3);
  }

  OutputFile file;
  if (!file.Open(path)) return fail(file.reason());
  ErrorState state;
  const bool encoded = Encode(&file, frame, rows.data(), &state);
  const bool closed = file.Close();
  if (!encoded || !closed) {
    // A part of a picture is no use; but a link or a device in the file's
    // place is the user's, not ours to remove.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
    // The system's reason when a write failed, else libpng's.
    return fail(!file.reason().empty() ? file.reason() : state.message.empty() ? "write failed" : state.message);
  }
  return true;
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
