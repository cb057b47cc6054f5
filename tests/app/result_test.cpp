#include <gtest/gtest.h>

#include "device/result.h"

using device::Result;

TEST(ResultJson, WritesCompactOrderedEscapedRecord) {
  Result result;
  result.Apps = {{"com.a", "Tom & Jerry <HD>", "1.0", "", ""}};
  result.Success = true;
  EXPECT_EQ(device::writeResult(result),
            "{\"apps\":[{\"id\":\"com.a\",\"name\":\"Tom \\u0026 Jerry \\u003cHD\\u003e\",\"version\":\"1.0\","
            "\"storeID\":\"\",\"storeVersionID\":\"\"}],\"success\":true}\n");

  // A default Result writes only success false, and the error key appears only when an error is
  // set.
  EXPECT_EQ(device::writeResult(Result{}), "{\"success\":false}\n");
  Result failed;
  failed.Error = "Не указана команда";
  EXPECT_EQ(device::writeResult(failed), "{\"success\":false,\"error\":\"Не указана команда\"}\n");

  Result all;
  all.Phones = {{"S", "N", "1"}};
  all.Details = {{"L", "V"}};
  all.Success = true;
  EXPECT_EQ(device::writeResult(all),
            "{\"phones\":[{\"id\":\"S\",\"name\":\"N\",\"ios\":\"1\"}],\"details\":[{\"label\":\"L\",\"value\":\"V\"}],"
            "\"success\":true}\n");
}

TEST(ResultJson, InvalidUtf8BecomesReplacementCharacter) {
  Result result;
  result.Error = std::string("a\xff") + "b";
  EXPECT_EQ(device::writeResult(result), "{\"success\":false,\"error\":\"a\xEF\xBF\xBD" "b\"}\n");
}

TEST(ResultJson, ReadsBackWhatItWrites) {
  Result result;
  result.Phones = {{"S", "Ёлка & <1>", "17.1"}};
  result.Success = true;
  const auto back = device::readResult(device::writeResult(result));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, result);
}

// A phone this computer never paired: the window must tell that failure from the others.
TEST(ResultJson, ANeverPairedPhoneCrossesTheBoundary) {
  // fold turns a failed Expected into a Result. Only an error of kind NotPaired sets unpaired,
  // which is written after error and must be a boolean when read back.
  Result result = device::fold(core::fail(core::Error{"Текст", core::ErrorKind::NotPaired}));
  EXPECT_EQ(device::writeResult(result), "{\"success\":false,\"error\":\"Текст\",\"unpaired\":true}\n");
  const auto back = device::readResult(device::writeResult(result));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Unpaired);
  EXPECT_FALSE(device::fold(core::fail(core::Error::sentence("Текст"))).Unpaired);
  EXPECT_FALSE(device::readResult("{\"unpaired\":1}"));
}

TEST(ResultJson, ReadingAcceptsOnlyOneRecord) {
  const struct {
    const char* text;
    bool decodes;
  } cases[] = {
      {"  {\"success\":true,\"unknown\":[1,2]}\n ", true},
      {"{}", true},
      {"{\"phones\":null,\"error\":null}", true},
      {"", false},
      {"{\"success\":true} {}", false},
      {"[]", false},
      {"{\"success\":\"true\"}", false},
      {"{\"error\":5}", false},
      {"{\"apps\":{}}", false},
      {"{\"apps\":[{\"id\":1}]}", false},
      {"{\"success\":true", false},
  };
  // null counts as an absent list or error, but trailing text, a non-object, a quoted boolean, a
  // numeric error or id, or a non-array apps must fail.
  for (const auto& c : cases) EXPECT_EQ(device::readResult(c.text).has_value(), c.decodes) << c.text;
}
