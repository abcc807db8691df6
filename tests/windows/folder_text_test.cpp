// The photo folder as typed or pasted, made into the name the settings keep.
#include "platform/win32/folder_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace charveil::platform {
namespace {

TEST(NormalizedFolderText, BlanksQuotesAndVariablesAreResolved) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"CHARVEIL_TEST_HOME", L"C:\\users\\m\u00e9lanie"));
  struct Case {
    const wchar_t* typed;
    const wchar_t* kept;
  };
  for (const Case& c : {
           Case{L"", L""},
           Case{L"   ", L""},
           Case{L"C:\\Photos", L"C:\\Photos"},
           Case{L"  C:\\Photos  \t", L"C:\\Photos"},
           Case{L"\"C:\\My Photos\"", L"C:\\My Photos"},     // Explorer's "Copy as path"
           Case{L" \" C:\\My Photos \" ", L"C:\\My Photos"},
           Case{L"\"", L"\""},                                // a lone quote is no pair
           Case{L"C:\\a \"b\"", L"C:\\a \"b\""},              // quotes inside stay
           Case{L"%CHARVEIL_TEST_HOME%\\Pictures", L"C:\\users\\m\u00e9lanie\\Pictures"},
           Case{L"\"%CHARVEIL_TEST_HOME%\" ", L"C:\\users\\m\u00e9lanie"},
           Case{L"%CHARVEIL_NOT_SET%\\x", L"%CHARVEIL_NOT_SET%\\x"},
       }) {
    EXPECT_EQ(NormalizedFolderText(c.typed), std::wstring(c.kept));
  }
  SetEnvironmentVariableW(L"CHARVEIL_TEST_HOME", nullptr);
}

}  // namespace
}  // namespace charveil::platform
