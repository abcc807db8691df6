// Argument quoting: every list comes back whole from CommandLineToArgvW.
#include "platform/win32/process_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/path_text.h"

namespace charveil::platform {
namespace {

std::vector<std::string> SplitAgain(const std::wstring& line) {
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; split != nullptr && i < count; ++i) {
    arguments.push_back(Utf8FromPath(std::filesystem::path(split[i])));
  }
  LocalFree(split);
  return arguments;
}

TEST(CommandLineFromArguments, SplitsBackIntoTheSameArguments) {
  const std::string program = "C:\\Program Files\\charveil\\charveil-tool.exe";
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "--fill-screen"},
      {"with space", "two  spaces", "tab\there"},
      {""},                                      // an empty argument stays one
      {"say \"hi\"", "\"", "\"\""},              // quotes inside
      {"C:\\folder\\", "C:\\a b\\", "\\\\server\\share\\"},  // backslashes before the closing quote
      {"back\\\"quote", "\\\\\"", "a\\\\b"},     // backslashes before a quote, and doubled ones alone
      {"caf\xc3\xa9.jpg", "\xce\xb8\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1 1.png",
       "\xe7\x85\xa7\xe7\x89\x87 \xe4\xb8\x80.jpg"},  // café, θάλασσα, 照片 一
  };
  for (const std::vector<std::string>& rest : cases) {
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    EXPECT_EQ(SplitAgain(CommandLineFromArguments(arguments)), arguments) << rest.front();
  }
}

TEST(CommandLineFromArguments, LeavesPlainArgumentsUnquoted) {
  EXPECT_EQ(CommandLineFromArguments({"C:\\tools\\charveil-tool.exe", "convert", "--out", "C:\\x\\1.asc"}),
            L"C:\\tools\\charveil-tool.exe convert --out C:\\x\\1.asc");
}

}  // namespace
}  // namespace charveil::platform
