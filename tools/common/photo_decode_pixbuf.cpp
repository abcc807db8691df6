// Photos decoded with GdkPixbuf, the Linux desktop's image library: every
// photo format whose loader is installed. The only file that calls GLib.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/photo_decode.h"
#include "common/stream_end.h"

namespace charveil::tools {

namespace {

// The loaders of photo formats. Other installed loaders (icons, cursors,
// vector drawings, X bitmaps) never hold photos, so their code is not
// exposed to the files of a photo folder.
constexpr std::array<std::string_view, 8> kPhotoFormats = {"jpeg", "png", "gif", "tiff", "bmp", "webp", "heif", "avif"};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using OwnedLoader = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;
using OwnedPixbuf = std::unique_ptr<GdkPixbuf, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

struct LoadState {
  const PhotoRequest* request = nullptr;
  bool sized = false;
  std::string refusal;  // why the loader was stopped at the header
  // The rows the loader has decoded: a loader given a cut-off file stops
  // early without an error, leaving the rest of the picture blank.
  std::vector<std::uint8_t> rowsDecoded;
  StreamEndFinder end;
};

std::string FormatName(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format != nullptr ? gdk_pixbuf_format_get_name(format) : nullptr;
  std::string result = name != nullptr ? name : "";
  g_free(name);
  return result;
}

// Called once the loader has read the header, before any pixel is decoded.
// Setting the size to 0 x 0 stops the load.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoadState*>(data);
  state->sized = true;
  const std::string format = FormatName(loader);
  if (std::find(kPhotoFormats.begin(), kPhotoFormats.end(), format) == kPhotoFormats.end()) {
    state->refusal = "not a photo (a " + (format.empty() ? std::string("unknown") : format) + " image)";
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  // Asking for exactly a JPEG's reduced size makes the loader decode at it
  // with no rescaling afterwards.
  std::int32_t decodedWidth = width;
  std::int32_t decodedHeight = height;
  if (format == "jpeg") JpegReducedSize(width, height, *state->request, &decodedWidth, &decodedHeight);
  if (!CheckPhotoSize(width, height, std::int64_t{decodedWidth} * decodedHeight, *state->request, &state->refusal)) {
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  if (decodedWidth != width || decodedHeight != height) gdk_pixbuf_loader_set_size(loader, decodedWidth, decodedHeight);
}

void OnAreaPrepared(GdkPixbufLoader* loader, gpointer data) {
  auto* state = static_cast<LoadState*>(data);
  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  state->rowsDecoded.assign(static_cast<std::size_t>(std::max(0, gdk_pixbuf_get_height(pixbuf))), 0);
}

void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
  auto* state = static_cast<LoadState*>(data);
  const auto rows = static_cast<gint>(state->rowsDecoded.size());
  const gint top = std::clamp(y, 0, rows);
  const gint bottom = std::clamp(y + std::max(0, height), top, rows);
  std::fill(state->rowsDecoded.begin() + top, state->rowsDecoded.begin() + bottom, 1);
}

// A cut-off file, which the loaders decode in part without an error.
bool Truncated(const LoadState& state, const std::string& format) {
  // The formats whose end StreamEndFinder knows; the others' loaders decode
  // row by row or report a cut themselves.
  const bool endKnown = format == "jpeg" || format == "png" || format == "webp" || format == "heif" || format == "avif";
  if (endKnown && !state.end.Ended()) return true;
  return std::find(state.rowsDecoded.begin(), state.rowsDecoded.end(), 0) != state.rowsDecoded.end();
}

// Feeds the whole file to the loader and closes it. False with a reason.
bool Load(std::FILE* file, GdkPixbufLoader* loader, LoadState& state, std::string* error) {
  std::vector<guchar> chunk(std::size_t{1} << 16);
  GError* rawError = nullptr;
  bool fed = true;
  while (fed) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    state.end.Feed(chunk.data(), got);
    fed = gdk_pixbuf_loader_write(loader, chunk.data(), got, &rawError) != FALSE;
  }
  const bool readFailed = std::ferror(file) != 0;
  // Closed in every case: a loader released unclosed complains on stderr.
  const bool closed = gdk_pixbuf_loader_close(loader, rawError == nullptr ? &rawError : nullptr) != FALSE;
  const std::unique_ptr<GError, GErrorFree> loadError(rawError);
  if (!state.refusal.empty()) {
    *error = state.refusal;
  } else if (readFailed) {
    *error = "cannot read the file";
  } else if (!fed || !closed) {
    *error = "not a decodable image";
    if (loadError != nullptr) *error += std::string(" (") + loadError->message + ")";
  } else if (gdk_pixbuf_loader_get_pixbuf(loader) == nullptr) {
    *error = "not a decodable image";
  } else if (Truncated(state, FormatName(loader))) {
    *error = "truncated (the file ends before the image does)";
  } else {
    return true;
  }
  return false;
}

bool CopyPixels(const GdkPixbuf* pixbuf, RgbaImage* image, std::string* error) {
  const std::int32_t width = gdk_pixbuf_get_width(pixbuf);
  const std::int32_t height = gdk_pixbuf_get_height(pixbuf);
  const std::int32_t channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const std::int64_t stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels != (alpha ? 4 : 3) || width < 1 || height < 1 || stride < std::int64_t{width} * channels) {
    *error = "not a decodable image (unexpected pixel layout)";
    return false;
  }
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image->width = width;
  image->height = height;
  image->hasAlpha = alpha;
  image->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* out = image->rgba.data();
  for (std::int32_t y = 0; y < height; ++y) {
    const guint8* in = pixels + y * stride;
    for (std::int32_t x = 0; x < width; ++x, in += channels, out += 4) {
      std::memcpy(out, in, 3);
      out[3] = alpha ? in[3] : 255;
    }
  }
  return true;
}

}  // namespace

bool DecodePhoto(const std::filesystem::path& path, const PhotoRequest& request, RgbaImage* image, std::string* error) {
  const OwnedFile file = OpenPhotoFile(path, error);
  if (file == nullptr) return false;

  LoadState state;
  state.request = &request;
  OwnedLoader loader(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &state);
  g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(OnAreaPrepared), &state);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &state);
  if (!Load(file.get(), loader.get(), state, error)) return false;

  // Turned upright as the EXIF orientation says; a new pixbuf when turned,
  // and the loader's is released before the copy.
  const OwnedPixbuf upright(gdk_pixbuf_apply_embedded_orientation(gdk_pixbuf_loader_get_pixbuf(loader.get())));
  loader.reset();
  if (upright == nullptr) {
    *error = "not a decodable image (cannot apply its orientation)";
    return false;
  }
  // Loaders that report no size before decoding are checked now.
  if (!state.sized) {
    const std::int32_t width = gdk_pixbuf_get_width(upright.get());
    const std::int32_t height = gdk_pixbuf_get_height(upright.get());
    if (!CheckPhotoSize(width, height, std::int64_t{width} * height, request, error)) return false;
  }
  return CopyPixels(upright.get(), image, error);
}

}  // namespace charveil::tools
