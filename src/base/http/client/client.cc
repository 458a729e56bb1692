#include "base/http/client/client.h"

#include <future>
#include <mutex>

#include "base/http/client/pool.h"

namespace peldor::base::http {
namespace {

using transfer::Failure;
using transfer::FeedBody;
using transfer::SourceError;

class CurlClient final : public Client {
 public:
  explicit CurlClient(ClientConfig config) : config_(std::move(config)), pool_(config_) {}

  Result<ClientResponse> Do(const Context& ctx, ClientRequest request) override {
    if (Error err = ctx.Err()) return {{}, CancelError(request, err)};
    io::Reader* source = request.body_source;
    auto [t, err] = pool_.Prepare(ctx, std::move(request));
    if (err) return {{}, err};
    pool_.LimitBody(*t);
    std::promise<Error> done;
    t->on_done = [&done](Error e) { done.set_value(std::move(e)); };
    DoneCallback watch = pool_.Launch(ctx, t);
    Error source_err = source != nullptr ? FeedBody(ctx, *source, *t) : Error();
    Error result = done.get_future().get();
    watch.Stop();
    if (source_err) return {{}, SourceError(*t, source_err)};
    if (result) return {{}, result};
    ClientResponse res;
    res.status = t->status;
    res.status_text = std::move(t->status_text);
    res.header = std::move(t->header);
    res.body = std::move(t->response_body);
    return {std::move(res), {}};
  }

  Result<StreamedResponse> Stream(const Context& ctx, ClientRequest request) override {
    auto fail = [](Error e) {
      Result<StreamedResponse> r;
      r.err = std::move(e);
      return r;
    };
    if (Error err = ctx.Err()) return fail(CancelError(request, err));
    io::Reader* source = request.body_source;
    auto [t, err] = pool_.Prepare(ctx, std::move(request));
    if (err) return fail(err);
    StreamedResponse res;
    res.body = Chan<std::string>(std::max<std::size_t>(1, config_.stream_buffer));
    t->streaming = true;
    t->chunks = res.body;
    auto header = std::make_shared<std::promise<Error>>();
    t->on_header = [header] { header->set_value(Error()); };
    Chan<std::string> body = res.body;
    Chan<Error> end = res.end;
    // The context watch outlives this call, until the transfer ends.
    struct Watch {
      std::mutex mu;
      DoneCallback callback;
      bool ended = false;
    };
    auto watch = std::make_shared<Watch>();
    t->on_done = [header, body, end, watch, tp = t.get()](Error e) {
      if (!tp->header_done) {
        tp->header_done = true;
        header->set_value(e);
      }
      end.TrySend(e);
      body.Close();
      std::lock_guard lock(watch->mu);
      watch->ended = true;
      watch->callback.Stop();
    };
    DoneCallback callback = pool_.Launch(ctx, t);
    {
      std::lock_guard lock(watch->mu);
      if (watch->ended) {
        callback.Stop();
      } else {
        watch->callback = callback;
      }
    }
    Error source_err = source != nullptr ? FeedBody(ctx, *source, *t) : Error();
    Error header_err = header->get_future().get();
    if (source_err) return fail(SourceError(*t, source_err));
    if (header_err) return fail(header_err);
    res.status = t->status;
    res.status_text = t->status_text;
    res.header = t->header;
    return {std::move(res), {}};
  }

  void CloseIdleConnections() override { pool_.CloseIdle(); }

  const ClientConfig& Config() const override { return config_; }

 private:
  static Error CancelError(const ClientRequest& request, const Error& cause) {
    bool deadline = cause == DeadlineExceeded;
    return Failure(deadline ? FailureKind::kTimeout : FailureKind::kCancelled, 0,
                   (request.method.empty() ? "GET" : request.method) + " \"" + request.url +
                       "\": " + ErrorString(cause),
                   cause);
  }

  ClientConfig config_;
  transfer::Pool pool_;
};

}  // namespace

FailureKind KindOf(const Error& err) {
  const ClientFailure* f = err.As<ClientFailure>();
  return f ? f->kind : FailureKind::kOther;
}

std::unique_ptr<Client> NewClient(ClientConfig config) {
  return std::make_unique<CurlClient>(std::move(config));
}

}  // namespace peldor::base::http
