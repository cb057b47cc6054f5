/*
 * Checks that ValidBundle accepts an identifier only when its whole text is 1 to 255 ASCII
 * letters, digits, hyphens, underscores or dots.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/bundle.h"

TEST(ValidBundle, WholeTextMustMatch) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"com.example.app", true},
      {"A-Z_a-z.0-9", true},
      {"x", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {"com.example.app\n", false},
      {"com.example.app ", false},
      {"com/example", false},
      {"com.пример", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(core::ValidBundle(c.id), c.valid) << c.id;
}
