// ScanStream: the search's records arrive in pieces of any size, the stream
// ends on its marker or when it makes no sense, and the list stops at its
// memory budget.
#include "app/scan_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace charveil {
namespace {

// Builds scan streams in memory with AppendScanRecord and AppendScanEnd and feeds them to a
// ScanStreamReader in pieces. Add returns false once the marker or a senseless length has ended
// the stream, and Take still hands out the records read before that. The photos are numbered, so a
// lost, repeated or reordered record shows up when lists are compared.
std::vector<ScannedPhoto> SomePhotos(std::size_t count, std::size_t pathLength) {
  std::vector<ScannedPhoto> photos;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = "/p/" + std::to_string(i) + "/";
    // The max keeps a small pathLength from cutting off the number that tells paths apart: with 0,
    // photo 3 stays "/p/3/", with 3000 and -21 as its other values.
    path.resize(std::max(pathLength, path.size()), 'x');
    photos.push_back({path, i * 1000, -static_cast<std::int64_t>(i) * 7});
  }
  return photos;
}

std::string StreamOf(const std::vector<ScannedPhoto>& photos) {
  std::string stream;
  for (const ScannedPhoto& photo : photos) AppendScanRecord(stream, photo);
  AppendScanEnd(stream);
  return stream;
}

TEST(ScanStream, RecordsCutAnywhereArriveWholeAndTheMarkerEndsThem) {
  const std::vector<ScannedPhoto> photos = SomePhotos(50, 0);
  const std::string stream = StreamOf(photos) + "trailing bytes are never read";
  // Single bytes split every multi-byte field across calls; the whole stream at once puts the
  // marker and the trailing bytes in the same Add.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{17}, stream.size()}) {
    ScanStreamReader reader("/p");
    std::size_t at = 0;
    bool more = true;
    std::vector<ScannedPhoto> got;
    for (; more && at < stream.size(); at += piece) {
      more = reader.Add(stream.data() + at, std::min(piece, stream.size() - at));
      // Taken after the last Add too, because records can arrive in the same piece as the marker.
      for (ScannedPhoto& photo : reader.Take()) got.push_back(std::move(photo));
    }
    EXPECT_FALSE(more) << "piece " << piece;
    EXPECT_EQ(got, photos) << "piece " << piece;
    EXPECT_FALSE(reader.full());
    EXPECT_FALSE(reader.Add("x", 1)) << "nothing after the end";
  }
}

TEST(ScanStream, ALengthThatMakesNoSenseEndsTheStreamWithWhatCameBefore) {
  for (const std::uint32_t length : {std::uint32_t{0}, std::uint32_t{ScanStreamReader::kLongestPath + 1}}) {
    std::string stream;
    AppendScanRecord(stream, {"/p/a.jpg", 1, 2});
    stream.append(reinterpret_cast<const char*>(&length), sizeof length);
    // Fewer bytes than the too-long length announces, so the reader has to refuse it without
    // waiting for the rest.
    stream.append(64, 'z');
    ScanStreamReader reader("/p");
    EXPECT_FALSE(reader.Add(stream.data(), stream.size())) << length;
    EXPECT_EQ(reader.Take(), (std::vector<ScannedPhoto>{{"/p/a.jpg", 1, 2}})) << length;
  }
}

TEST(ScanStream, TheListStopsAtItsBudgetAndSaysSoOnce) {
  // 1 KiB paths: the budget holds about 48,000 of them.
  const std::size_t cost = sizeof(ScannedPhoto) + 1024 + 16;
  const std::size_t fit = ScanStreamReader::kListBudget / cost;
  // Ten photos more than the rounded-down fit, so the list fills up before the marker comes.
  const std::string stream = StreamOf(SomePhotos(fit + 10, 1024));
  ScanStreamReader reader("/p");
  testing::internal::CaptureStderr();
  std::size_t at = 0;
  while (at < stream.size() && reader.Add(stream.data() + at, std::min<std::size_t>(1 << 16, stream.size() - at))) {
    at += 1 << 16;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reader.full());
  // Nothing was taken during the loop, so this one call returns everything the list accepted.
  EXPECT_EQ(reader.Take().size(), fit);
  // The whole captured text is compared, so a second notice would fail here as well.
  EXPECT_EQ(said, "charveil: /p: the list of photos is full at " + std::to_string(fit) +
                      " photos; the rest of the folder is left out\n");
}

}  // namespace
}  // namespace charveil
