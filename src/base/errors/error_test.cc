/*
 * Checks error handles as values: empty ones, wrapped chains, typed payloads and copies shared
 * across threads, then Result and Panic, which carry them. The chain tests build errors from the
 * innermost cause outwards and query them from several levels, since a search runs from a wrapper
 * towards its causes and not back.
 */
#include "base/errors/error.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"

namespace peldor::base {
namespace {

struct DbRecord {
  std::string code;
};
struct ApiRecord {
  int status = 0;
};

TEST(Error, NoErrorIsEmptyAndFalse) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.Unwrap());
  EXPECT_EQ(none.As<DbRecord>(), nullptr);
  EXPECT_EQ(ErrorString(none), "<nil>");
  // Both handles hold a null node, and equality compares node pointers.
  EXPECT_EQ(none, Error());
}

TEST(Error, TextsAreTheirOwnAndWrappingDoesNotAddTheCause) {
  Error cause = Error::New("connection refused");
  Error wrapped = Error::Wrap(cause, "open store");
  EXPECT_TRUE(cause);
  EXPECT_EQ(cause.Text(), "connection refused");
  EXPECT_EQ(ErrorString(cause), "connection refused");
  EXPECT_EQ(wrapped.Text(), "open store");
  EXPECT_EQ(wrapped.Unwrap(), cause);
  EXPECT_FALSE(cause.Unwrap());
  // An empty text is still an error.
  Error blank = Error::New("");
  // Truth depends on having a node, not on its text being non-empty.
  EXPECT_TRUE(blank);
  EXPECT_EQ(ErrorString(blank), "");
}

TEST(Error, IsComparesIdentityThroughTheWholeChain) {
  const Error sentinel = Error::New("not found");
  // Same text but a separate node, so it must not match the sentinel.
  const Error lookalike = Error::New("not found");
  Error chain = Error::Wrap(Error::Wrap(sentinel, "read row"), "load provider");
  Error copy = chain;

  // The references point at locals declared before the table, which outlive it.
  struct Case {
    const char* name;
    const Error& err;
    const Error& target;
    bool want;
  };
  const Error none;
  const Case cases[] = {
      {"itself", sentinel, sentinel, true},
      {"same text, other error", sentinel, lookalike, false},
      {"two levels down", chain, sentinel, true},
      {"a copy shares the node", copy, chain, true},
      {"a cause is not its wrapper", sentinel, chain, false},
      {"nothing is no error", none, none, true},
      {"an error is not no error", chain, none, false},
      {"no error is not an error", none, sentinel, false},
  };
  // For "two levels down", the walk goes from "load provider" to "read row" to the sentinel's node
  // and matches there.
  for (const Case& c : cases) EXPECT_EQ(c.err.Is(c.target), c.want) << c.name;
}

TEST(Error, AsFindsTheFirstPayloadOfItsTypeAlongTheChain) {
  Error inner = Error::WithPayload("duplicate key", DbRecord{"23505"});
  Error middle = Error::WithPayload("insert failed", ApiRecord{409}, inner);
  Error outer = Error::Wrap(middle, "store provider");
  // The chain is now shadow, outer, middle, inner, with a DbRecord at both ends. A search from
  // shadow stops at once on 40001, while one from outer passes middle's ApiRecord and reaches
  // 23505.
  Error shadow = Error::WithPayload("retry", DbRecord{"40001"}, outer);

  ASSERT_NE(outer.As<DbRecord>(), nullptr);
  EXPECT_EQ(outer.As<DbRecord>()->code, "23505");
  ASSERT_NE(outer.As<ApiRecord>(), nullptr);
  EXPECT_EQ(outer.As<ApiRecord>()->status, 409);
  EXPECT_EQ(shadow.As<DbRecord>()->code, "40001");  // the outermost one wins
  EXPECT_EQ(inner.As<ApiRecord>(), nullptr);        // payloads above are not seen from below
  EXPECT_EQ(outer.As<int>(), nullptr);
  EXPECT_EQ(middle.Text(), "insert failed");
  EXPECT_EQ(middle.Unwrap(), inner);
  EXPECT_TRUE(shadow.Is(inner));
}

TEST(Error, CopiesSharedBetweenThreadsStayTheSameError) {
  const Error sentinel = Error::New("gone");
  std::vector<Error> seen(8);
  {
    // The threads join when this block ends, so every slot is written before the checks below read
    // it.
    std::vector<std::jthread> threads;
    for (Error& slot : seen) {
      // Each thread writes only its own slot, while its captured copy of the sentinel shares one
      // node with the others; only the reference count changes concurrently.
      threads.emplace_back([&slot, sentinel] { slot = Error::Wrap(sentinel, "wrapped"); });
    }
  }
  for (const Error& e : seen) {
    EXPECT_TRUE(e.Is(sentinel));
    EXPECT_EQ(e.Text(), "wrapped");
  }
}

TEST(Result, HoldsAValueAndAnErrorTogether) {
  // An error does not clear the value: 42 must arrive along with the conflict.
  auto conflict = [] { return Result<int>{42, Error::New("conflict")}; };
  auto [id, err] = conflict();
  EXPECT_EQ(id, 42);
  EXPECT_EQ(err.Text(), "conflict");
  Result<std::string> empty;
  EXPECT_EQ(empty.value, "");
  EXPECT_FALSE(empty.err);
}

TEST(Panic, CarriesItsTextOrErrorAndWhereItWasRaised) {
  const Error cause = Error::New("bad state");
  try {
    // An Error argument selects the constructor that keeps the handle, so Err() can be compared
    // with `cause` by identity.
    throw Panic(cause);
  } catch (const Panic& p) {
    EXPECT_EQ(p.Text(), "bad state");
    EXPECT_STREQ(p.what(), "bad state");
    EXPECT_EQ(p.Err(), cause);
    EXPECT_FALSE(p.Stack().Empty());
  }
  try {
    // A literal converts to std::string and not to Error, so this takes the text constructor and
    // leaves Err() empty.
    throw Panic("plain text");
  } catch (const Panic& p) {
    EXPECT_EQ(p.Text(), "plain text");
    EXPECT_FALSE(p.Err());
  }
}

}  // namespace
}  // namespace peldor::base
