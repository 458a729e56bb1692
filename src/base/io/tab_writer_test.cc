/*
 * Feeds small texts through a TabWriter into a string and compares the aligned result, then checks
 * where a failing sink's error appears. Aligned does one Write and one Flush per case, so each
 * case starts with an empty buffer.
 */
#include "base/io/tab_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace peldor::base::io {
namespace {

std::string Aligned(std::string_view text, TabWriterOptions options) {
  std::string out;
  StringWriter sink(out);
  TabWriter w(sink, options);
  EXPECT_FALSE(w.Write(text));
  EXPECT_FALSE(w.Flush());
  return out;
}

TEST(TabWriterTest, AlignsCellsIntoColumns) {
  // Worked widths: "longer:" has 7 characters, plus padding 2 makes a column of 9. In the minimum
  // width case, "a" needs 1 + 1 = 2, which min_width raises to 4, hence three dashes.
  struct Case {
    const char* name;
    const char* in;
    TabWriterOptions options;
    const char* want;
  } cases[] = {
      {"one column, padded to the widest cell plus padding",
       "a:\t1\nlonger:\t2\nhead:\t\n",
       {2, 2, ' '},
       "a:       1\nlonger:  2\nhead:    \n"},
      {"a line without a tab ends the column",
       "ab\tx\nplain\nc\ty\n",
       {0, 1, '.'},
       "ab.x\nplain\nc.y\n"},
      {"a second column spans only the lines that have it",
       "a\tb\tc\naa\tbbb\tc\nx\ty\n",
       {0, 1, ' '},
       "a  b   c\naa bbb c\nx  y\n"},
      {"minimum width", "a\tb\n", {4, 1, '-'}, "a---b\n"},
      {"characters, not bytes", "\xc3\xa9\tx\nab\ty\n", {0, 1, ' '}, "\xc3\xa9  x\nab y\n"},
      {"text without a final line break", "k\tv", {0, 2, ' '}, "k  v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Aligned(c.in, c.options), c.want) << c.name;
  }
}

TEST(TabWriterTest, FlushReturnsTheUnderlyingError) {
  class Failing final : public Writer {
   public:
    Error Write(std::string_view) override { return Error::New("disk full"); }
  } failing;
  TabWriter w(failing, {});
  // Succeeds although the sink is broken, because nothing reaches it before Flush.
  EXPECT_FALSE(w.Write("a\tb\n"));
  Error err = w.Flush();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "disk full");
}

}  // namespace
}  // namespace peldor::base::io
