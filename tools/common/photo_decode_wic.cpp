// Photos decoded with the Windows Imaging Component: every photo format but
// PNG (read row by row by png_rows.cpp) that Windows has a codec for (JPEG,
// GIF, TIFF, BMP, and WebP or HEIF where their codecs are installed). The
// only file that calls WIC.
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "common/photo_decode.h"
#include "common/stream_end.h"

namespace charveil::tools {

namespace {

using Microsoft::WRL::ComPtr;

// The codec of each photo format (PhotoFormat's names).
struct ContainerFormat {
  const GUID* guid;
  std::string_view name;
  const wchar_t* orientationQuery;  // where its EXIF orientation tag lies, if anywhere
};

const ContainerFormat kFormats[] = {
    {&GUID_ContainerFormatJpeg, "jpeg", L"/app1/ifd/{ushort=274}"},
    {&GUID_ContainerFormatGif, "gif", nullptr},
    {&GUID_ContainerFormatTiff, "tiff", L"/ifd/{ushort=274}"},
    {&GUID_ContainerFormatBmp, "bmp", nullptr},
    {&GUID_ContainerFormatWebp, "webp", nullptr},
    {&GUID_ContainerFormatHeif, "heif", nullptr},
};

// COM for the decode, on a thread that may or may not have it already.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

std::string WicFailure(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(what) + " (WIC error " + code + ")";
}

// Follows the file to its end through StreamEndFinder, no further than its
// size, after `start`, its bytes already read: WIC, like the other decoders,
// turns some cut-off JPEGs or PNGs into a picture with a grey part, and
// refuses others with no word of why. False when the file cannot be read.
bool FollowStream(std::FILE* file, std::int64_t size, const std::vector<std::uint8_t>& start, StreamEndFinder* end) {
  end->Feed(start.data(), start.size());
  std::vector<std::uint8_t> chunk;
  for (auto left = static_cast<std::uint64_t>(size) - start.size(); left > 0;) {
    chunk.clear();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::size_t{1} << 16));
    if (!ReadMoreOfPhoto(file, count, &chunk)) return false;
    end->Feed(chunk.data(), count);
    left -= count;
  }
  return true;
}

constexpr const char* kTruncated = "truncated (the file ends before the image does)";

// The EXIF orientation (1..8) of the frame; 1 when it has none.
UINT Orientation(IWICBitmapFrameDecode* frame, const wchar_t* query) {
  if (query == nullptr) return 1;
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader))) return 1;
  PROPVARIANT value;
  PropVariantInit(&value);
  UINT orientation = 1;
  if (SUCCEEDED(reader->GetMetadataByName(query, &value)) && value.vt == VT_UI2 && value.uiVal >= 1 &&
      value.uiVal <= 8) {
    orientation = value.uiVal;
  }
  PropVariantClear(&value);
  return orientation;
}

// What turns a frame stored with EXIF orientation 1..8 upright; WIC flips
// before it turns.
WICBitmapTransformOptions UprightTransform(UINT orientation) {
  switch (orientation) {
    case 2: return WICBitmapTransformFlipHorizontal;
    case 3: return WICBitmapTransformRotate180;
    case 4: return WICBitmapTransformFlipVertical;
    case 5: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal);
    case 6: return WICBitmapTransformRotate90;
    case 7: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
    case 8: return WICBitmapTransformRotate270;
    default: return WICBitmapTransformRotate0;
  }
}

// The pixels of `source` as opaque RGBA; premultiplied on the way, so that
// transparent parts come out black, as on every platform.
HRESULT CopyRgba(IWICImagingFactory* factory, IWICBitmapSource* source, RgbaImage* image) {
  ComPtr<IWICFormatConverter> converter;
  HRESULT result = factory->CreateFormatConverter(&converter);
  if (FAILED(result)) return result;
  result = converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                 WICBitmapPaletteTypeCustom);
  UINT width = 0;
  UINT height = 0;
  if (FAILED(result) || FAILED(result = converter->GetSize(&width, &height))) return result;
  if (width == 0 || height == 0) return E_FAIL;
  const UINT stride = width * 4;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(stride) * height);
  if (FAILED(result = converter->CopyPixels(nullptr, stride, static_cast<UINT>(bgra.size()), bgra.data()))) {
    return result;
  }
  image->width = static_cast<std::int32_t>(width);
  image->height = static_cast<std::int32_t>(height);
  image->hasAlpha = false;
  image->rgba.resize(bgra.size());
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    image->rgba[i] = bgra[i + 2];
    image->rgba[i + 1] = bgra[i + 1];
    image->rgba[i + 2] = bgra[i];
    image->rgba[i + 3] = 255;
  }
  return S_OK;
}

}  // namespace

bool DecodeWithSystem(const std::filesystem::path& path, std::FILE* file, std::int64_t size,
                      const std::vector<std::uint8_t>& start, const PhotoFormat& photoFormat,
                      const PhotoRequest& request, RgbaImage* image, std::string* error) {
  const PhotoFormat* sniffed = &photoFormat;
  const ContainerFormat* format = nullptr;
  for (const ContainerFormat& known : kFormats) {
    // WIC's HEIF decoder reads AVIF too.
    if (known.name == sniffed->name || (known.name == "heif" && sniffed->name == "avif")) format = &known;
  }
  StreamEndFinder stream;
  if (format == nullptr || !FollowStream(file, size, start, &stream)) {
    *error = format == nullptr ? "not a decodable image (no codec for " + std::string(sniffed->name) + ")"
                               : "cannot read the file (it ends before its size)";
    return false;
  }
  const bool cutOff = stream.Following() && !stream.Ended();
  const auto undecodable = [cutOff](HRESULT result) {
    return cutOff ? std::string(kTruncated) : WicFailure("not a decodable image", result);
  };
  const ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (!com.usable() || FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(&factory)))) {
    *error = "cannot start the Windows Imaging Component";
    return false;
  }
  // The decoder of the format the first bytes show, and no other.
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICStream> input;
  HRESULT result = factory->CreateDecoder(*format->guid, nullptr, &decoder);
  if (SUCCEEDED(result)) result = factory->CreateStream(&input);
  if (SUCCEEDED(result)) result = input->InitializeFromFilename(path.c_str(), GENERIC_READ);
  if (SUCCEEDED(result)) result = decoder->Initialize(input.Get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(result)) {
    *error = undecodable(result);
    return false;
  }

  ComPtr<IWICBitmapFrameDecode> frame;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(result = decoder->GetFrame(0, &frame)) || FAILED(result = frame->GetSize(&width, &height))) {
    *error = undecodable(result);
    return false;
  }
  if (width > INT32_MAX || height > INT32_MAX) {
    *error = "over the size limit (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    return false;
  }
  const auto storedWidth = static_cast<std::int32_t>(width);
  const auto storedHeight = static_cast<std::int32_t>(height);
  // Only a JPEG decoder decodes straight at a reduced size; the others
  // decode the whole frame, which is what the limit counts for them.
  std::int32_t decodedWidth = storedWidth;
  std::int32_t decodedHeight = storedHeight;
  if (format->name == "jpeg") JpegReducedSize(storedWidth, storedHeight, request, &decodedWidth, &decodedHeight);
  if (!CheckPhotoSize(storedWidth, storedHeight, std::int64_t{decodedWidth} * decodedHeight, request, error)) {
    return false;
  }
  if (sniffed->endKnown && !stream.Ended()) {
    *error = kTruncated;
    return false;
  }

  ComPtr<IWICBitmapSource> source = frame;
  std::int32_t neededWidth = 0;
  std::int32_t neededHeight = 0;
  PhotoNeededSize(storedWidth, storedHeight, request, &neededWidth, &neededHeight);
  if (neededWidth < storedWidth || neededHeight < storedHeight) {
    ComPtr<IWICBitmapScaler> scaler;
    if (FAILED(result = factory->CreateBitmapScaler(&scaler)) ||
        FAILED(result = scaler->Initialize(source.Get(), static_cast<UINT>(neededWidth),
                                           static_cast<UINT>(neededHeight), WICBitmapInterpolationModeFant))) {
      *error = WicFailure("cannot scale the image", result);
      return false;
    }
    source = scaler;
  }
  const UINT orientation = Orientation(frame.Get(), format->orientationQuery);
  const WICBitmapTransformOptions upright = UprightTransform(orientation);
  result = E_NOTIMPL;
  if (upright != WICBitmapTransformRotate0) {
    ComPtr<IWICBitmapFlipRotator> rotator;
    if (SUCCEEDED(result = factory->CreateBitmapFlipRotator(&rotator)) &&
        SUCCEEDED(result = rotator->Initialize(source.Get(), upright))) {
      result = CopyRgba(factory.Get(), rotator.Get(), image);
    }
  }
  // Wine's rotator turns nothing but upside down (E_NOTIMPL): the pixels are turned here then.
  if (upright == WICBitmapTransformRotate0 || result == E_NOTIMPL) {
    result = CopyRgba(factory.Get(), source.Get(), image);
    if (SUCCEEDED(result)) TurnUpright(static_cast<int>(orientation), image);
  }
  if (FAILED(result)) {
    *error = undecodable(result);
    return false;
  }
  return ShrinkAsPlanned(request, image, error);
}

}  // namespace charveil::tools
