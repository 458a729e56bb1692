// The 200 answer of the data-point operation, written straight from the compact rows of the
// selected samples: the same bytes as the JSON producer gives for the list of DataPoint records,
// without building a million records and a whole second copy of the body first. Each edition's
// text up to the address id is quoted once; the numbers are written in place. The body goes to
// the writer in pieces of about a mebibyte, all before the answer is sent. A value, written once
// by the thread serving its request.
#pragma once

#include <memory>
#include <string>

#include "base/http/server/server.h"
#include "base/openapi/server/api.h"
#include "handlers/data_points.h"

namespace peldor::handlers {

// Writes `rows` (at least one, every value finite) as the body of a 200 answer. The operation
// produces JSON alone, so the producer it is handed is not asked.
class dataPointsOK {
 public:
  explicit dataPointsOK(dataPointRows rows)
      : rows_(std::make_shared<const dataPointRows>(std::move(rows))) {}

  void WriteResponse(base::http::ResponseWriter& w,
                     const base::openapi::server::Producer& producer) const;

  operator base::openapi::server::Responder() && {
    return base::openapi::server::MakeResponder(std::move(*this));
  }

 private:
  std::shared_ptr<const dataPointRows> rows_;
};

// True when every value of `rows` has a JSON form.
bool allFinite(const dataPointRows& rows);

}  // namespace peldor::handlers
