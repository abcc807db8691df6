// Photos decoded with GdkPixbuf, the Linux desktop's image library: every
// photo format but PNG (read row by row by png_rows.cpp) whose loader is
// installed, each file given only to the loader of the format its first
// bytes show. The only file that calls GLib.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/photo_decode.h"
#include "common/photo_decode_format.h"
#include "common/stream_end.h"

namespace charveil::tools {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using OwnedLoader = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

struct LoadState {
  const PhotoRequest* request = nullptr;
  const PhotoFormat* format = nullptr;
  bool sized = false;
  std::string refusal;  // why the loader was stopped at the header
  // The rows the loader has decoded: a loader given a cut-off file stops
  // early without an error, leaving the rest of the picture blank.
  std::vector<std::uint8_t> rowsDecoded;
  StreamEndFinder end;
};

// The name of the installed loader of `format`, empty when none is. A
// loader may serve several formats under one name ("heif/avif").
std::string LoaderName(const PhotoFormat& format) {
  std::string found;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr && found.empty(); item = item->next) {
    auto* loader = static_cast<GdkPixbufFormat*>(item->data);
    gchar* name = gdk_pixbuf_format_get_name(loader);
    const std::string_view names = name != nullptr ? name : "";
    for (std::size_t start = 0; start <= names.size() && !gdk_pixbuf_format_is_disabled(loader);) {
      const std::size_t slash = std::min(names.find('/', start), names.size());
      if (names.substr(start, slash - start) == format.name) {
        found = names;
        break;
      }
      start = slash + 1;
    }
    g_free(name);
  }
  g_slist_free(formats);
  return found;
}

// Called once the loader has read the header, before any pixel is decoded.
// Setting the size to 0 x 0 stops the load.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoadState*>(data);
  state->sized = true;
  // Asking for exactly a JPEG's reduced size makes the loader decode at it
  // with no rescaling afterwards.
  std::int32_t decodedWidth = width;
  std::int32_t decodedHeight = height;
  if (state->format->name == "jpeg") JpegReducedSize(width, height, *state->request, &decodedWidth, &decodedHeight);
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
bool Truncated(const LoadState& state) {
  // The formats whose end StreamEndFinder knows; the others' loaders decode
  // row by row or report a cut themselves.
  if (state.format->endKnown && !state.end.Ended()) return true;
  return std::find(state.rowsDecoded.begin(), state.rowsDecoded.end(), 0) != state.rowsDecoded.end();
}

// Feeds the file to the loader, `head` (its first bytes, already read) and
// then the rest of its `size` bytes and no more: a file on a network share
// may go on past its size for ever. Closes the loader. False with a reason.
bool Load(std::FILE* file, std::int64_t size, const std::vector<guchar>& head, GdkPixbufLoader* loader,
          LoadState& state, std::string* error) {
  GError* rawError = nullptr;
  state.end.Feed(head.data(), head.size());
  bool fed = gdk_pixbuf_loader_write(loader, head.data(), head.size(), &rawError) != FALSE;
  std::vector<guchar> chunk;
  bool readFailed = false;
  for (auto left = static_cast<std::uint64_t>(size) - head.size(); fed && left > 0;) {
    chunk.clear();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::size_t{1} << 16));
    if (!ReadMoreOfPhoto(file, count, &chunk)) {
      readFailed = true;
      break;
    }
    left -= count;
    state.end.Feed(chunk.data(), count);
    fed = gdk_pixbuf_loader_write(loader, chunk.data(), count, &rawError) != FALSE;
  }
  // Closed in every case: a loader released unclosed complains on stderr.
  const bool closed = gdk_pixbuf_loader_close(loader, rawError == nullptr ? &rawError : nullptr) != FALSE;
  const std::unique_ptr<GError, GErrorFree> loadError(rawError);
  if (!state.refusal.empty()) {
    *error = state.refusal;
  } else if (readFailed) {
    *error = "cannot read the file (it ends before its size)";
  } else if (!fed || !closed) {
    *error = "not a decodable image";
    if (loadError != nullptr) *error += std::string(" (") + loadError->message + ")";
  } else if (gdk_pixbuf_loader_get_pixbuf(loader) == nullptr) {
    *error = "not a decodable image";
  } else if (Truncated(state)) {
    *error = "truncated (the file ends before the image does)";
  } else {
    return true;
  }
  return false;
}

// The pixbuf's pixels turned upright as its EXIF orientation says, row by
// row into the image, shrunk as the request plans it: neither a turned copy
// nor an RGBA copy of the whole photo is made first.
bool CopyPixels(const GdkPixbuf* pixbuf, const PhotoRequest& request, RgbaImage* image, std::string* error) {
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
  // The loaders give the tag's value as the option's text.
  const gchar* tag = gdk_pixbuf_get_option(const_cast<GdkPixbuf*>(pixbuf), "orientation");
  const int orientation = tag != nullptr && tag[0] >= '1' && tag[0] <= '8' && tag[1] == 0 ? tag[0] - '0' : 1;
  const bool quarter = orientation >= 5;
  const std::int32_t uprightWidth = quarter ? height : width;
  const std::int32_t uprightHeight = quarter ? width : height;
  PhotoRows rows(request, image);
  if (!rows.Begin(uprightWidth, uprightHeight, alpha, error)) return false;
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (std::int32_t y = 0; y < uprightHeight; ++y) {
    // Along an upright row the stored pixels lie one step apart.
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    StoredPixel(orientation, width, height, 0, y, &x0, &y0);
    StoredPixel(orientation, width, height, std::min(1, uprightWidth - 1), y, &x1, &y1);
    rows.AddRow(pixels + y0 * stride + std::int64_t{x0} * channels,
                static_cast<std::ptrdiff_t>((y1 - y0) * stride + std::int64_t{x1 - x0} * channels), alpha);
  }
  rows.Finish();
  return true;
}

}  // namespace

bool DecodeWithSystem(const std::filesystem::path&, std::FILE* file, std::int64_t size,
                      const std::vector<std::uint8_t>& start, const PhotoFormat& format, const PhotoRequest& request,
                      RgbaImage* image, std::string* error) {
  LoadState state;
  state.request = &request;
  state.format = &format;
  const std::string loaderName = LoaderName(*state.format);
  if (loaderName.empty()) {
    *error = "not a decodable image (no loader for " + std::string(state.format->name) + " is installed)";
    return false;
  }

  GError* typeError = nullptr;
  OwnedLoader loader(gdk_pixbuf_loader_new_with_type(loaderName.c_str(), &typeError));
  if (loader == nullptr) {
    *error = "not a decodable image (the " + loaderName + " loader does not start)";
    if (typeError != nullptr) g_error_free(typeError);
    return false;
  }
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &state);
  g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(OnAreaPrepared), &state);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &state);
  if (!Load(file, size, start, loader.get(), state, error)) return false;

  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // Loaders that report no size before decoding are checked now.
  if (!state.sized) {
    const std::int32_t width = gdk_pixbuf_get_width(pixbuf);
    const std::int32_t height = gdk_pixbuf_get_height(pixbuf);
    if (!CheckPhotoSize(width, height, std::int64_t{width} * height, request, error)) return false;
  }
  return CopyPixels(pixbuf, request, image, error);
}

}  // namespace charveil::tools
