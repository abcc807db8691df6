/*
 * Checks how an eight-byte key is taken from text and from an environment variable. Text of
 * another length is refused and leaves the caller's key alone, while an unusable environment value
 * gives the default key and a message on stderr that names the variable but not its value. The
 * environment cases change the state of the whole process, so their fixture saves the variable
 * before a test and puts it back afterwards.
 */
#include "clip/clip_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace charveil {
namespace {

// Copies the byte range rather than a C string, so a zero byte inside the key does not cut the
// text short.
std::string KeyText(const ClipKey& key) { return std::string(key.bytes.begin(), key.bytes.end()); }

// Sets a variable of the environment; nullptr removes it.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  // An empty value makes _putenv_s remove the variable, so it stands in for nullptr here.
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

TEST(ClipKey, DefaultIsRumbolta) { EXPECT_EQ(KeyText(ClipKey::Default()), "Rumbolta"); }

TEST(ClipKey, FromTextTakesExactlyEightBytes) {
  ClipKey key = ClipKey::Default();
  // The length 8 keeps the zero byte in the string, and the literal is split because "cdef" would
  // otherwise be read as more digits of \xff.
  ASSERT_TRUE(ClipKey::FromText(std::string("a\0b\xff" "cdef", 8), &key));
  EXPECT_EQ(KeyText(key), std::string("a\0b\xff" "cdef", 8));

  for (const std::string text : {"", "Seven77", "NineBytes"}) {
    ClipKey untouched = ClipKey::Default();
    EXPECT_FALSE(ClipKey::FromText(text, &untouched)) << text;
    EXPECT_EQ(KeyText(untouched), "Rumbolta");
  }
}

// Restores the variable after each case so the tests stay independent.
class ClipKeyEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because later changes to the environment may invalidate the pointer;
    // saved_ stays empty if the variable was unset.
    if (const char* value = std::getenv(kName)) saved_ = value;
  }
  void TearDown() override {
    SetVariable(kName, saved_ ? saved_->c_str() : nullptr);
  }

  static constexpr const char* kName = "CHARVEIL_CLIP_KEY";
  std::optional<std::string> saved_;
};

TEST_F(ClipKeyEnvironment, TakesAnEightByteValueElseTheDefault) {
  struct Case {
    const char* value;  // nullptr: unset
    const char* expectedKey;
    bool reported;
  };
  const Case cases[] = {
      {nullptr, "Rumbolta", false},     {"Secret12", "Secret12", false}, {"", "Rumbolta", true},
      {"Short7!", "Rumbolta", true},    {"TooLong9!", "Rumbolta", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
#ifdef _WIN32
    if (c.value != nullptr && c.value[0] == '\0') continue;  // Windows has no empty variables
#endif
    SetVariable(kName, c.value);
    ::testing::internal::CaptureStderr();
    const ClipKey key = ClipKeyFromEnvironment();
    const std::string message = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(KeyText(key), c.expectedKey);
    if (c.reported) {
      EXPECT_NE(message.find(kName), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    // The empty value is left out because find("") matches at position 0 of whatever message there
    // is.
    if (c.value != nullptr && *c.value != '\0') {
      EXPECT_EQ(message.find(c.value), std::string::npos) << "the key leaked: " << message;
    }
  }
}

}  // namespace
}  // namespace charveil
