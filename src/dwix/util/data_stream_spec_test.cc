/*
 * Checks which stream specs are accepted and what each refusal carries, trying values on both
 * sides of the buffer's limits.
 */
#include "dwix/util/data_stream_spec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace peldor::dwix::util {
namespace {

using dwixgen::peldor::DataStreamCreateSpec;

// Leaving out `buffer` keeps it unset, which differs from asking for 0.
DataStreamCreateSpec Spec(std::string clientId, std::optional<int64_t> buffer = std::nullopt) {
  DataStreamCreateSpec spec;
  spec.ClientId = std::move(clientId);
  spec.Buffer = buffer;
  return spec;
}

TEST(IsClientSpecValidTest, AcceptsAClientIdWithTextAndABufferFromNoneToTheMaximum) {
  // " c2 " passes because trimming only serves the emptiness check and leaves text behind.
  for (const DataStreamCreateSpec& spec :
       {Spec("c1"), Spec(" c2 "), Spec("c", 0), Spec("c", 1), Spec("c", 5000)}) {
    EXPECT_FALSE(IsClientSpecValid(spec)) << '"' << spec.ClientId << '"';
  }
}

TEST(IsClientSpecValidTest, ABlankClientIdIsAnInvalidArgumentWithoutArguments) {
  // The last text is made of non-ASCII spaces, a no-break and an ideographic one, so trimming must
  // know Unicode white space.
  for (const char* blank : {"", "   ", "\t\n", "\u00a0 \u3000"}) {
    // The buffer of 9999 is invalid as well, which proves that the client id is checked first.
    std::optional<common::DwixError> failure = IsClientSpecValid(Spec(blank, 9999));
    ASSERT_TRUE(failure) << '"' << blank << '"';
    EXPECT_EQ(failure->ErrorType, "INVALID_ARGUMENT");
    EXPECT_EQ(failure->MsgId, "com.tuvora.peldor.datastream_clientid_empty");
    EXPECT_FALSE(failure->MapString);
  }
}

TEST(IsClientSpecValidTest, ABufferOutsideNoneToTheMaximumNamesTheMaximum) {
  for (int64_t buffer : {int64_t{5001}, int64_t{-1}, INT64_MAX, INT64_MIN}) {
    std::optional<common::DwixError> failure = IsClientSpecValid(Spec("c1", buffer));
    ASSERT_TRUE(failure) << buffer;
    EXPECT_EQ(failure->ErrorType, "UNABLE_TO_ALLOCATE_RESOURCE");
    EXPECT_EQ(failure->MsgId, "com.tuvora.peldor.datastream_buffer_invalid");
    ASSERT_TRUE(failure->MapString);
    ASSERT_EQ(failure->MapString->size(), 1u);
    const int64_t* maximum = std::get_if<int64_t>(&failure->MapString->at("buffer").value());
    ASSERT_NE(maximum, nullptr);
    // The argument is the limit itself, not the refused buffer.
    EXPECT_EQ(*maximum, 5000);
  }
}

}  // namespace
}  // namespace peldor::dwix::util
