/*
 * Registers a caller's data stream with the stream manager and hands back two queues, one for
 * results and one for errors. The spec is checked first; then the queues are made and given to a
 * handler, which is registered under the caller's user id. A refusal has the same shape as a
 * success: a pair of queues, already closed, with one localized error waiting in the second.
 */
#include "dwixgen/peldor/impl/data_stream_impl.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "auth/user_id.h"
#include "dwix/common/dwix_error.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/data_stream_spec.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwixruntime::core::ExecutionContextPtr;

// The queues of a stream that ends at once with `err`.
ResultQueues<DataStreamResult> Refused(base::Error err) {
  // No result is ever sent, so that queue needs no room; the error queue needs one place because
  // nobody is reading yet.
  ResultQueues<DataStreamResult> queues{base::Chan<DataStreamResult>(0),
                                        base::Chan<base::Error>(1)};
  std::ignore = queues.errors.TrySend(std::move(err));  // the queue is new: it has room
  // Closed only after the error is queued, as a closed queue takes nothing more.
  queues.results.Close();
  queues.errors.Close();
  return queues;
}

// The user id the caller's streams are kept under.
std::string StreamUser(const ExecutionContextPtr& ctx) {
  // Callers without a context, a security context or a readable user id all share the one
  // anonymous user.
  if (ctx == nullptr || ctx->SecurityContext() == nullptr) {
    return std::string(kAnonymousStreamUser);
  }
  auto [userID, err] = auth::RetrieveUserID(*ctx->SecurityContext());
  return err ? std::string(kAnonymousStreamUser) : std::move(userID);
}

}  // namespace

DataStreamImpl::DataStreamImpl(std::shared_ptr<streammgr::StreamManager> streamMgr)
    : streamMgr_(std::move(streamMgr)) {}

ResultQueues<DataStreamResult> DataStreamImpl::Create(const DataStreamCreateSpec& spec,
                                                      const ExecutionContextPtr& ctx) {
  if (std::optional<dwix::common::DwixError> failure = dwix::util::IsClientSpecValid(spec)) {
    return Refused(dwix::common::NewLocalizedError(ctx, *failure));
  }
  // Without a buffer size in the spec, one result can wait unread.
  ResultQueues<DataStreamResult> queues{
      base::Chan<DataStreamResult>(static_cast<size_t>(spec.Buffer.value_or(1))),
      base::Chan<base::Error>(1)};
  // A missing manager is turned into an error here, so it is logged and answered just like a
  // failed registration.
  base::Error err =
      streamMgr_ == nullptr
          ? base::Error::New("no stream manager runs in this environment")
          : streamMgr_->Create(StreamUser(ctx),
                               streammgr::NewStreamhandler(
                                   ctx != nullptr ? ctx->Context() : base::Context::Background(),
                                   spec.ClientId, queues.results, queues.errors));
  if (!err) return queues;
  Loggers().Logger().Error("Failed to register the data stream", plogger::Err(err),
                           plogger::String("clientId", spec.ClientId));
  // The queues made above are given up; the caller gets a new, closed pair.
  return Refused(dwix::common::NewLocalizedError(ctx, dwix::common::kErrorTypeError,
                                                 "com.tuvora.peldor.datastream_create_failed",
                                                 std::nullopt));
}

}  // namespace peldor::dwixgen::peldor::impl
