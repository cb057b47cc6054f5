/*
 * Checks the cancellation token. A derived token sees the cancellation of any ancestor but never
 * of its own descendants. Its deadline is the earliest along the chain, and it stays linked after
 * the parent handle is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/cancel.h"

using namespace std::chrono_literals;

TEST(Token, CancelReachesDerivedTokensOnly) {
  core::Token root;
  const core::Token child = root.derive();
  const core::Token grandchild = child.derive(1h);
  EXPECT_FALSE(grandchild.cancelled());

  grandchild.cancel();
  EXPECT_TRUE(grandchild.cancelled());
  EXPECT_FALSE(child.cancelled());

  // A token derived from child after grandchild was cancelled is still reached by child's cancel,
  // and so is its std::stop_token.
  const core::Token sibling = child.derive();
  child.cancel();
  EXPECT_TRUE(sibling.cancelled());
  EXPECT_TRUE(sibling.stopToken().stop_requested());
  EXPECT_FALSE(root.cancelled());
}

TEST(Token, DeadlineIsTheEarliestAlongTheChain) {
  core::Token root;
  EXPECT_FALSE(root.deadline());
  EXPECT_FALSE(root.remaining());

  const core::Token outer = root.derive(20ms);
  const core::Token inner = outer.derive(1h);  // cannot outlive its parent
  ASSERT_TRUE(inner.deadline());
  EXPECT_EQ(*inner.deadline(), *outer.deadline());
  EXPECT_LE(*inner.remaining(), 20ms);

  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(outer.cancelled());
  EXPECT_TRUE(inner.cancelled());
  // Once the deadline has passed, remaining reports zero rather than a negative duration.
  EXPECT_EQ(*inner.remaining(), core::Token::Clock::duration::zero());
  EXPECT_FALSE(root.cancelled());
}

TEST(Token, DerivedTokenOutlivesItsParentHandle) {
  core::Token child;
  {
    core::Token parent;
    // The child is assigned a derived token, so destroying the parent handle at the end of the
    // block must not break the link.
    child = parent.derive();
    parent.cancel();
  }
  EXPECT_TRUE(child.cancelled());
}
