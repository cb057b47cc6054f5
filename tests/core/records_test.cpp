/*
 * Checks JSON conversion of App, Phone and Detail records. toJson writes fixed key names in
 * declaration order; fromJson fills missing keys with empty strings and ignores extra ones, but
 * fails on a wrong value kind or a non-object.
 */
#include <gtest/gtest.h>

#include "core/records.h"

TEST(Records, JsonKeysAndOrder) {
  const core::App app{"com.a", "A", "1.0", "42", "7"};
  EXPECT_EQ(core::toJson(app).dump(), R"({"id":"com.a","name":"A","version":"1.0","storeID":"42","storeVersionID":"7"})");
  EXPECT_EQ(core::toJson(core::Phone{"S1", "iPhone", "17.0"}).dump(), R"({"id":"S1","name":"iPhone","ios":"17.0"})");
  EXPECT_EQ(core::toJson(core::Detail{"L", "V"}).dump(), R"({"label":"L","value":"V"})");
}

TEST(Records, ReadingIsLenientAboutMissingKeysButNotKinds) {
  core::App app;
  EXPECT_TRUE(core::fromJson(core::json::parse(R"({"id":"x","extra":1})"), app));
  EXPECT_EQ(app, (core::App{"x", "", "", "", ""}));

  core::Phone phone;
  EXPECT_FALSE(core::fromJson(core::json::parse(R"({"id":5})"), phone));
  EXPECT_FALSE(core::fromJson(core::json::parse(R"([])"), phone));
}
