// Records may hold a gofmt::ZonedTime, Go's time.Time as read from outside: the instant with the
// offset it was written with. Including this header declares the type to reflection as
// "time.Time"; the JSON codec reads it from RFC 3339 text, keeping the offset as written, and
// writes it in Go's RFC3339Nano form in that same offset ("2024-03-01T10:00:00.5+02:00"), both
// through its text form. A record that holds one includes this header beside its declaration.
#pragma once

#include "base/gofmt/rfc3339.h"
#include "base/reflect/type_of.h"

namespace peldor::base::gofmt {

// Walked as a whole: reflection sees no fields, only the text form.
[[maybe_unused]] inline reflect::RecordDecl PeldorDescribe(const ZonedTime*) {
  return {"time", "Time", {}};
}

}  // namespace peldor::base::gofmt
