#include "lists/phone_number.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(PhoneNumber, FormsUsersWrite) {
  const struct {
    const char* token;
    const char* digits;
  } cases[] = {
      {"13912345678", "13912345678"},
      {"  13912345678\r", "13912345678"},
      {"139 1234 5678", "13912345678"},
      {"139-1234-5678", "13912345678"},
      {"+86 139 1234 5678", "13912345678"},
      {"+86-13912345678", "13912345678"},
      {"+8613912345678", "13912345678"},
      {"86 139 1234 5678", "13912345678"},
      {"8613912345678", "13912345678"},
      {"1391234", "1391234"},
      {"13912345", "13912345"},
      {"139123456", "139123456"},
      {"1391234567", "1391234567"},
      {"+86 1391234", "1391234"},
      {"861391234", "1391234"},
      // Full-width forms, as a Chinese input method types them.
      {"１３９１２３４５６７８", "13912345678"},
      {"＋８６　１３９－１２３４－５６７８", "13912345678"},
      {"００８６ 139 1234 5678", "13912345678"},
      {"139 1234 ５６７８", "13912345678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // The command line and files give UTF-8, the window GBK.
    for (const Text& token : {Text(c.token), gbk(c.token)}) {
      const ParsedNumber p = parseNumber(token);
      ASSERT_TRUE(p.ok()) << gbkToUtf8(numberErrorReason(p, token));
      EXPECT_EQ(p.view(), c.digits);
      EXPECT_EQ(p.segment(), std::stoul(std::string(c.digits).substr(0, 7)));
    }
  }
}

TEST(PhoneNumber, WhatIsNotANumberAndWhy) {
  const struct {
    const char* token;
    NumberError error;
    const char* reason;
  } cases[] = {
      {"", NumberError::blank, ""},
      {" \t ", NumberError::blank, ""},
      {"abc", NumberError::badCharacter, "号码里不能有“a”"},
      {"139.1234.5678", NumberError::badCharacter, "号码里不能有“.”"},
      {"139一二三四五六七八", NumberError::badCharacter, "号码里不能有汉字或全角字符"},
      {"139１２３４ａ", NumberError::badCharacter, "号码里不能有汉字或全角字符"},
      {"139\x01"
       "1234",
       NumberError::badCharacter, "号码里不能有控制字符"},
      {"+1 202 555 0123", NumberError::foreignCode, "不是中国的号码：国家代码只认 +86"},
      {"+", NumberError::noDigits, "没有数字"},
      {"+ -", NumberError::noDigits, "没有数字"},
      {"＋", NumberError::noDigits, "没有数字"},
      {"00", NumberError::notMobile, "不是手机号码：手机号码以 1 开头"},
      {"0", NumberError::notMobile, "不是手机号码：手机号码以 1 开头"},
      {"001 202 555 0123", NumberError::foreignCode, "不是中国的号码：国家代码只认 +86"},
      {"+8", NumberError::foreignCode, "不是中国的号码：国家代码只认 +86"},
      {"+86", NumberError::noDigits, "没有数字"},
      {"- -", NumberError::noDigits, "没有数字"},
      {"23912345678", NumberError::notMobile, "不是手机号码：手机号码以 1 开头"},
      {"+86 0571 8888 8888", NumberError::notMobile, "不是手机号码：手机号码以 1 开头"},
      // Too short to be read as 86 followed by a number.
      {"86139123", NumberError::notMobile, "不是手机号码：手机号码以 1 开头"},
      {"139123", NumberError::badLength, "有 6 位数字，号码应为 7 到 11 位"},
      {"139123456789", NumberError::badLength, "有 12 位数字，号码应为 7 到 11 位"},
      {"+86 139123456789", NumberError::badLength, "有 12 位数字，号码应为 7 到 11 位"},
      {"1391234567890123456789", NumberError::badLength, "有 22 位数字，号码应为 7 到 11 位"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const Text token = gbk(c.token);
    const ParsedNumber p = parseNumber(token);
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(gbkToUtf8(numberErrorReason(p, token)), c.reason);
  }
}

}  // namespace
}  // namespace haoduan
