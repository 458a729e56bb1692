// Rows for a binary COPY FROM STDIN ("COPY ... FROM STDIN (FORMAT binary)"), written field by
// field into one buffer that copyInBinary (dbpq.h) streams to the server in chunks.
//
// The form is PostgreSQL's binary copy format: a fixed header; each row as its number of fields
// and each field as its byte length and its bytes; a trailer. Integers are in network byte
// order. It saves the server the text parsing of every value, which is most of the work of a
// COPY of numbers and timestamps. Values keep exactly what the text forms keep (dbpq_value.h):
// doubles bit for bit, times cut to the microsecond below.
//
//   copyInBinary(tx, "COPY t (a,b) FROM STDIN (FORMAT binary)", [&](copyInRows& rows) {
//     for (const auto& [a, b] : items) {
//       rows.beginRow(2);
//       rows.int8(a);
//       rows.float8(b);
//       if (base::Error err = rows.endRow()) return err;
//     }
//     return base::Error{};
//   });
//
// A copyInRows is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::dbs {

class copyInRows {
 public:
  // `send` takes the bytes written so far (and empties the buffer) once they fill a chunk.
  explicit copyInRows(std::function<base::Error(std::string&)> send);

  void beginRow(int16_t numFields);
  void int8(int64_t v);
  void float8(double v);
  void timestamptz(base::Time t);
  // Ends a row; sends the rows written so far when they fill a chunk.
  base::Error endRow();
  // Appends the trailer and hands what is left over; the copy can then be ended.
  base::Error finish();

  // The bytes not sent yet.
  const std::string& pending() const { return buf_; }

 private:
  void putInt16(int16_t v);
  // A field of eight bytes: an int8, a float8's bits or a timestamptz's microseconds.
  void putField8(uint64_t v);

  std::function<base::Error(std::string&)> send_;
  std::string buf_;
};

}  // namespace peldor::dbs
