// A writer that aligns tab-separated cells into columns, as Go's text/tabwriter does with
// AlignLeft and no other flags: text is buffered until Flush; in each line, the text before each
// tab is a cell, and the text after the last tab is not part of any column. A column is a run of
// consecutive lines that all have a cell at that position; each of its cells is padded with the
// pad character to the column's width: the widest cell plus `padding`, at least `min_width`.
// Widths count characters (UTF-8 code points), not bytes.
//
// Belongs to one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/io/io.h"

namespace peldor::base::io {

struct TabWriterOptions {
  int min_width = 0;
  int padding = 1;
  char pad_char = ' ';
};

class TabWriter final : public Writer {
 public:
  TabWriter(Writer& out, TabWriterOptions options) : out_(out), options_(options) {}

  // Buffers `data`; never fails.
  Error Write(std::string_view data) override;
  // Writes what is buffered, aligned, to the underlying writer and returns its error.
  Error Flush();

 private:
  struct Line {
    std::vector<std::string_view> cells;  // the terminated cells, then the rest of the line
    bool ended = false;                   // ends with a line break
  };

  void Format(std::string& out, const std::vector<Line>& lines, std::vector<int>& widths,
              std::size_t from, std::size_t to) const;
  void WriteLines(std::string& out, const std::vector<Line>& lines, const std::vector<int>& widths,
                  std::size_t from, std::size_t to) const;

  Writer& out_;
  TabWriterOptions options_;
  std::string buffer_;
};

}  // namespace peldor::base::io
