// MethodResult: the answer of a dwix call. A plain result carries an output (a void value for an
// operation without output) or an error value; a streamed result carries neither and holds a
// channel of results, one per element, which its one producer closes after the last.
#pragma once

#include <memory>
#include <optional>

#include "base/sync/chan.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::core {

class MethodResult {
 public:
  MethodResult() = default;
  MethodResult(data::DataValuePtr output, std::shared_ptr<data::ErrorValue> error)
      : output_(std::move(output)), error_(std::move(error)) {}

  const data::DataValuePtr& Output() const { return output_; }
  const std::shared_ptr<data::ErrorValue>& Error() const { return error_; }
  // No error; a streamed result counts as a success.
  bool IsSuccess() const { return error_ == nullptr; }
  bool IsResponseStream() const { return isResponseStream_; }
  const std::optional<base::Chan<MethodResult>>& ResponseStream() const { return responseStream_; }
  // Makes the result a stream of `responseStream`.
  void SetResponseStream(base::Chan<MethodResult> responseStream) {
    responseStream_ = std::move(responseStream);
    isResponseStream_ = true;
  }

 private:
  data::DataValuePtr output_;
  std::shared_ptr<data::ErrorValue> error_;
  std::optional<base::Chan<MethodResult>> responseStream_;
  bool isResponseStream_ = false;
};

inline MethodResult NewMethodResult(data::DataValuePtr output,
                                    std::shared_ptr<data::ErrorValue> error) {
  return MethodResult(std::move(output), std::move(error));
}

}  // namespace peldor::dwixruntime::core
