// Log records noted while a type manager holds its view's lock and written once it has let go,
// so that no log output is written under the lock. Used by one thread at a time.
#pragma once

#include <vector>

#include "plogger/field.h"
#include "plogger/level.h"
#include "plogger/plogger.h"

namespace peldor::prm {

class deferredLog {
 public:
  // Notes a record with one field, unless the package logger would drop it anyway.
  void add(plogger::Level level, plogger::Message message, plogger::Field field);
  // Writes the noted records in order.
  void write() const;

 private:
  struct note {
    plogger::Level level;
    plogger::Message message;
    plogger::Field field;
  };
  std::vector<note> notes_;
};

}  // namespace peldor::prm
