// Photos through the real converter, started by the photo jobs as the show
// starts it: the loaders work inside the sandbox, and a decoder bomb ends at
// the CPU budget and is reported as stopped by a limit.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/photo_jobs.h"
#include "common/image.h"
#include "common/jpeg_encode.h"
#include "support/conversion_wait.h"
#include "support/fixtures.h"
#include "support/tool_fixtures.h"

namespace charveil::platform {
namespace {

// A flat grey progressive JPEG whose shortest scan is repeated `repeats`
// times: the loader shows the picture after every scan, so each repeat of a
// few bytes costs a whole decode.
std::vector<std::uint8_t> ProgressiveJpegWithRepeatedScan(int width, int height, int repeats) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width), 128);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> jpeg(out, out + size);
  std::free(out);

  // Each scan runs from its start-of-scan marker to the next marker that is
  // no stuffed byte (0xFF 0x00) and no restart.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
  }
  starts.push_back(jpeg.size() - 2);
  std::size_t shortest = 0;
  for (std::size_t i = 1; i + 1 < starts.size(); ++i) {
    if (starts[i + 1] - starts[i] < starts[shortest + 1] - starts[shortest]) shortest = i;
  }
  const std::vector<std::uint8_t> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(starts[shortest]),
                                       jpeg.begin() + static_cast<std::ptrdiff_t>(starts[shortest + 1]));
  std::vector<std::uint8_t> bomb(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < repeats; ++i) bomb.insert(bomb.end(), scan.begin(), scan.end());
  bomb.push_back(0xFF);
  bomb.push_back(0xD9);
  return bomb;
}

class HostilePhotos : public testing::TinyFontTest {
 protected:
  // One thread, as the show converts, unless said.
  PhotoJobs::Conversion Convert(PosixPhotoJobs& jobs, const std::string& photo, const char* threads = "1") {
    if (!jobs.StartConversion({CHARVEIL_TOOL_PATH, "convert", photo, "--font", dir_.File("f.fnt"), "--out",
                               dir_.File("out.tmp"), "--fill-screen", "--threads", threads})) {
      return PhotoJobs::Conversion::Idle;
    }
    // The budget is CPU time; at low priority on a busy machine it takes longer to spend.
    return testing::WaitForConversion(jobs, std::chrono::seconds(120));
  }
};

TEST_F(HostilePhotos, PhotosOfEachLoaderConvertInTheSandbox) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "a converter built with AddressSanitizer cannot start within 1 GiB of address space";
#endif
  const RgbaImage image = testing::SolidImage(320, 240, 200, 40, 40);
  std::string error;
  const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3, 120);
  testing::WriteFile(dir_.File("photo.jpg"), tools::EncodeJpeg(rgb.data(), image.width, image.height));
  ASSERT_TRUE(tools::WritePng(dir_.File("photo.png"), image, &error)) << error;
  std::vector<std::string> photos = {dir_.File("photo.jpg"), dir_.File("photo.png")};
  const std::string heifEnc = "heif-enc -q 50 -o '" + dir_.File("photo.heic") + "' '" + dir_.File("photo.png") +
                              "' >/dev/null 2>&1";
  if (std::system(heifEnc.c_str()) == 0) photos.push_back(dir_.File("photo.heic"));
  PosixPhotoJobs jobs;
  for (const std::string& photo : photos) {
    EXPECT_EQ(Convert(jobs, photo), PhotoJobs::Conversion::Succeeded) << photo;
    EXPECT_TRUE(std::filesystem::exists(dir_.File("out.tmp"))) << photo;
    std::filesystem::remove(dir_.File("out.tmp"));
  }
}

// Decoders start a thread per core; each thread's reservations (stack,
// malloc arena) must not spend the address-space limit on a many-core machine.
TEST_F(HostilePhotos, AConverterOfManyThreadsStaysWithinTheAddressSpaceLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "a converter built with AddressSanitizer cannot start within 1 GiB of address space";
#endif
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("photo.png"), testing::SolidImage(320, 240, 200, 40, 40), &error)) << error;
  PosixPhotoJobs jobs;
  EXPECT_EQ(Convert(jobs, dir_.File("photo.png"), "64"), PhotoJobs::Conversion::Succeeded);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out.tmp")));
}

TEST_F(HostilePhotos, ADecoderBombEndsAtTheCpuBudgetAndIsReportedByTheLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "a converter built with AddressSanitizer cannot start within 1 GiB of address space";
#endif
  const std::string bomb = dir_.File("bomb.jpg");
  testing::WriteFile(bomb, ProgressiveJpegWithRepeatedScan(4000, 3000, 4000));
  PosixPhotoJobs jobs;
  EXPECT_EQ(Convert(jobs, bomb), PhotoJobs::Conversion::FailedByLimit);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.tmp")));
}

}  // namespace
}  // namespace charveil::platform
