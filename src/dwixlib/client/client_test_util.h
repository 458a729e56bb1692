// For tests of generated clients: the fake dwix server's replies made from native records, and
// reading a ResultStream the way its consumers must, from both queues until both are closed, with
// a generous deadline so a stream that never ends fails the test instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/sync/select.h"
#include "dwixlib/client/result_stream.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"
#include "testing/dwix/fake_dwix_server.h"

namespace peldor::dwixlib::client {

// The value's text on the wire.
inline std::string WireText(const dwixruntime::data::DataValuePtr& value) {
  auto [text, err] = dwixruntime::protocol::server::rpc::msg::dispatcher(value, false);
  EXPECT_FALSE(err) << err.Text();
  return text;
}

// A reply whose output is the record.
inline std::string OutputReply(const dwixruntime::bindings::Structure& record) {
  return testing::dwix::FakeDwixServer::ReplyBody(
      "1", R"({"output":)" + WireText(record.GetDataValue_().value) + "}");
}

// A reply whose error is the error record.
inline std::string ErrorReply(const dwixruntime::bindings::Structure& error) {
  return testing::dwix::FakeDwixServer::ReplyBody(
      "1", R"({"error":)" + WireText(error.GetDataValue_().value) + "}");
}

template <class T>
struct Drained {
  std::vector<T> results;
  std::vector<base::Error> errors;
};

// Reads the two queues of a stream (`results` may be none) until both are closed.
template <class T>
Drained<T> DrainQueues(const base::Chan<T>* results, const base::Chan<base::Error>& errors) {
  Drained<T> out;
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
  bool resultsOpen = results != nullptr;
  bool errorsOpen = true;
  while (resultsOpen || errorsOpen) {
    base::Select select;
    std::optional<T> result;
    std::optional<base::Error> error;
    const int resultCase = resultsOpen ? select.Recv(*results, &result) : -2;
    const int errorCase = errorsOpen ? select.Recv(errors, &error) : -2;
    base::SelectResult r = select.Wait(ctx);
    if (r.Ended()) {
      ADD_FAILURE() << "the stream did not end";
      break;
    }
    if (r.index == resultCase) {
      if (r.ok) {
        out.results.push_back(std::move(*result));
      } else {
        resultsOpen = false;
      }
    } else if (r.index == errorCase) {
      if (r.ok) {
        out.errors.push_back(std::move(*error));
      } else {
        errorsOpen = false;
      }
    }
  }
  cancel();
  return out;
}

template <class T>
Drained<T> Drain(const ResultStream<T>& stream) {
  return DrainQueues(stream.Results() ? &*stream.Results() : nullptr, stream.Errors());
}

}  // namespace peldor::dwixlib::client
