/*
 * Turns one log entry into a finished line, appended to a string the caller owns.
 * AppendConsoleLine sets the order of the parts and leaves the time, the caller path and the
 * fields to the helpers. Nothing is kept between calls, and text already in the string is left
 * alone.
 */
#include "plogger/console_encoder.h"

#include <fmt/format.h>

#include <chrono>

#include "base/json/escape.h"

namespace peldor::plogger {
namespace {

std::string_view ColourCode(Level level) {
  switch (level) {
    case Level::Debug:
      return "35";
    case Level::Info:
      return "34";
    case Level::Warn:
      return "33";
    // Error, DPanic, Panic and Fatal all land here and share one colour.
    default:
      return "31";
  }
}

// A skipped field returns before `first` changes; otherwise the next field would open the object
// with a stray comma.
void AppendField(std::string& out, const Field& f, bool& first) {
  if (f.GetKind() == Field::Kind::Skip) return;
  if (!first) out += ", ";
  first = false;
  base::json::AppendQuoted(out, f.Key(), /*escape_html=*/false);
  out += ": ";
  f.AppendValue(out);
}

}  // namespace

void AppendUtcSeconds(std::string& out, base::Time time) {
  using namespace std::chrono;
  // floor rounds down even before 1970, where a plain cast would round towards zero into the next
  // second.
  const auto secs = floor<seconds>(time);
  const auto day = floor<days>(secs);
  const year_month_day ymd(day);
  const hh_mm_ss hms(secs - day);
  const int year = static_cast<int>(ymd.year());
  // The buffer below has room for four year digits; year 10000 would make `put` write at index -1.
  if (year < 0 || year > 9999) {
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year,
                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                   hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    return;
  }
  // Written digit by digit: this runs for every record, and fmt's general path costs more.
  char buf[] = "0000-00-00T00:00:00Z";
  // Fills digits from `end` leftwards and stops at zero, so the template supplies the padding:
  // put(6, 5) turns "00" into "05".
  auto put = [&buf](int end, long value) {
    for (int i = end; value > 0; --i, value /= 10) buf[i] = static_cast<char>('0' + value % 10);
  };
  put(3, year);
  put(6, static_cast<unsigned>(ymd.month()));
  put(9, static_cast<unsigned>(ymd.day()));
  put(12, hms.hours().count());
  put(15, hms.minutes().count());
  put(18, static_cast<long>(hms.seconds().count()));
  out.append(buf, sizeof buf - 1);
}

std::string_view ShortCallerPath(std::string_view path) {
  const size_t last = path.rfind('/');
  // With the only slash at index 0, `last - 1` would search from an index below zero, so the path
  // is returned whole.
  if (last == std::string_view::npos || last == 0) return path;
  const size_t dir = path.rfind('/', last - 1);
  return dir == std::string_view::npos ? path : path.substr(dir + 1);
}

void AppendConsoleLine(std::string& out, const Entry& entry, bool colour) {
  AppendUtcSeconds(out, entry.time);
  out += '\t';
  if (colour) {
    out += "\x1b[";
    out += ColourCode(entry.level);
    out += 'm';
    out += LevelName(entry.level);
    out += "\x1b[0m";
  } else {
    out += LevelName(entry.level);
  }
  out += '\t';
  out += ShortCallerPath(entry.caller.file_name());
  out += ':';
  const fmt::format_int line(entry.caller.line());
  out.append(line.data(), line.size());
  out += '\t';
  out += entry.message;
  out += "\t{";
  // One flag spans both loops, so a comma also separates the last constant field from the record's
  // first own field.
  bool first = true;
  for (const Field& f : entry.constant_fields) AppendField(out, f, first);
  for (const Field* f : entry.fields) AppendField(out, *f, first);
  out += '}';
  if (!entry.stack.empty()) {
    out += '\n';
    out += entry.stack;
    // Stack text may bring its own final newline; dropping it keeps a blank line from following
    // the record.
    if (out.back() == '\n') out.pop_back();
  }
  out += '\n';
}

}  // namespace peldor::plogger
