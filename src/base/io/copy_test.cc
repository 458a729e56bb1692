#include "base/io/copy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace peldor::base::io {
namespace {

// Gives "abcdefgh" three bytes at a time; the last read returns its bytes with a failure.
class ThreeThenFail final : public Reader {
 public:
  Result<std::size_t> Read(std::span<char> buf) override {
    std::size_t n = std::min<std::size_t>({buf.size(), left_.size(), 3});
    std::copy_n(left_.data(), n, buf.data());
    left_.remove_prefix(n);
    return {n, left_.empty() ? Error::New("disk gone") : Error()};
  }

 private:
  std::string_view left_ = "abcdefgh";
};

// Takes `room` bytes, then fails.
class SmallDisk final : public Writer {
 public:
  explicit SmallDisk(std::size_t room) : room_(room) {}
  Error Write(std::string_view data) override {
    if (data.size() > room_) return Error::New("disk full");
    room_ -= data.size();
    got += data;
    return {};
  }
  std::string got;

 private:
  std::size_t room_;
};

TEST(Copy, CopiesToTheEndOrTheFirstFailureOfEitherSide) {
  struct Case {
    std::string name;
    bool failing_source;
    std::size_t room;
    std::int64_t written;
    std::string got;
    std::string err;
  } cases[] = {
      {"whole", false, 100, 10, "0123456789", ""},
      {"full disk", true, 7, 6, "abcdef", "disk full"},
      {"failing source", true, 100, 8, "abcdefgh", "disk gone"},
  };
  for (const Case& c : cases) {
    StringReader whole("0123456789");
    ThreeThenFail failing;
    SmallDisk disk(c.room);
    auto [n, err] = Copy(disk, c.failing_source ? static_cast<Reader&>(failing) : whole);
    EXPECT_EQ(n, c.written) << c.name;
    EXPECT_EQ(disk.got, c.got) << c.name;
    EXPECT_EQ(err ? err.Text() : "", c.err) << c.name;
  }
}

}  // namespace
}  // namespace peldor::base::io
