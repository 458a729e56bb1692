/*
 * Collects text until Flush, which splits it into lines of cells, lays them out recursively one
 * column per level, and hands the result to the underlying writer in a single Write. The cells are
 * views into buffer_, so the buffer must stay untouched until Format has copied them out.
 */
#include "base/io/tab_writer.h"

#include <algorithm>

namespace peldor::base::io {
namespace {

// Characters in `s`, counting each UTF-8 sequence once.
int Width(std::string_view s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of
  // "\xc3\xa9" count as one.
  return static_cast<int>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

Error TabWriter::Write(std::string_view data) {
  buffer_.append(data);
  return {};
}

Error TabWriter::Flush() {
  std::vector<Line> lines;
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    Line line;
    std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    line.ended = end != std::string_view::npos;
    rest = line.ended ? rest.substr(end + 1) : std::string_view();
    for (std::size_t tab; (tab = text.find('\t')) != std::string_view::npos;) {
      line.cells.push_back(text.substr(0, tab));
      text = text.substr(tab + 1);
    }
    // Pushed even when empty, so a line with k tabs has k + 1 cells; Format and WriteLines rely on
    // the last cell being the unaligned rest.
    line.cells.push_back(text);
    lines.push_back(std::move(line));
  }
  std::string out;
  out.reserve(buffer_.size() * 2);
  std::vector<int> widths;
  Format(out, lines, widths, 0, lines.size());
  // Cleared before the write, so text whose write fails is dropped and a second Flush does not
  // repeat it.
  buffer_.clear();
  return out_.Write(out);
}

// Go's recursive column formatting: the lines [from, to) share the columns in `widths`; a run of
// them with one more cell fixes the width of the next column.
void TabWriter::Format(std::string& out, const std::vector<Line>& lines, std::vector<int>& widths,
                       std::size_t from, std::size_t to) const {
  const std::size_t column = widths.size();
  for (std::size_t i = from; i < to; ++i) {
    // A line without a terminated cell here ends the run. For "a\tb\tc", "aa\tbbb\tc", "x\ty" with
    // padding 1, column 0 spans three lines at width 3, and column 1 only the first two at width
    // 4.
    if (column + 1 >= lines[i].cells.size()) continue;
    WriteLines(out, lines, widths, from, i);
    from = i;
    int width = options_.min_width;
    for (; i < to && column + 1 < lines[i].cells.size(); ++i) {
      width = std::max(width, Width(lines[i].cells[column]) + options_.padding);
    }
    widths.push_back(width);
    Format(out, lines, widths, from, i);
    widths.pop_back();
    // Line i, if there is one, lacks this column, so the loop's ++i may pass it; `from` keeps it
    // for the next WriteLines.
    from = i;
  }
  WriteLines(out, lines, widths, from, to);
}

void TabWriter::WriteLines(std::string& out, const std::vector<Line>& lines,
                           const std::vector<int>& widths, std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to; ++i) {
    const Line& line = lines[i];
    for (std::size_t j = 0; j < line.cells.size(); ++j) {
      out.append(line.cells[j]);
      if (j + 1 < line.cells.size() && j < widths.size()) {
        // The max keeps a negative padding option from becoming a huge count in the cast.
        out.append(static_cast<std::size_t>(std::max(0, widths[j] - Width(line.cells[j]))),
                   options_.pad_char);
      }
    }
    if (line.ended) out.push_back('\n');
  }
}

}  // namespace peldor::base::io
