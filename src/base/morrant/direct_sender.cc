#include <atomic>
#include <deque>
#include <mutex>

#include "base/crypto/gzip.h"
#include "base/http/client/client.h"
#include "base/morrant/flush_task.h"
#include "base/morrant/sender.h"

namespace peldor::base::morrant {
namespace {

// The service may take the same report later.
bool WorthRetrying(int status) { return status >= 500 || status == 408 || status == 429; }

class DirectSender final : public Sender {
 public:
  explicit DirectSender(DirectConfiguration config)
      : config_(std::move(config)),
        url_(ReportUrl(config_.Server)),
        client_(http::NewClient(ClientSettings(config_))),
        flusher_(config_.FlushInterval, *config_.clock,
                 [this](const Context& ctx) { std::ignore = FlushBatch(ctx); }) {}
  ~DirectSender() override { Close(); }

  Error SendMetric(std::string_view name, double value, int64_t timestamp, std::string_view source,
                   std::span<const Tag> tags) override {
    std::string line;
    if (Error err =
            AppendLine(line, name, value, timestamp, source.empty() ? HostName() : source, tags)) {
      return Fail(std::move(err));
    }
    std::lock_guard lock(mu_);
    if (lines_.size() >= static_cast<std::size_t>(config_.MaxBufferSize)) {
      return Fail(Error::New("morrant direct ingestion: the buffer is full (" +
                             std::to_string(config_.MaxBufferSize) + " lines), line dropped"));
    }
    lines_.push_back(std::move(line));
    return {};
  }

  int64_t GetFailureCount() const override { return failures_.load(); }

  void Start() override {
    closed_.store(false);
    flusher_.Start();
  }

  void Close() override {
    // One final report per start: lines a failed one put back wait for the next start, so a
    // second close (the owner's, then the destructor's) does not wait out the request bound again.
    if (closed_.exchange(true)) return;
    flusher_.Stop();
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (lines_.empty()) return;
      }
      // Bounded by the request time-out; what the service did not take stays for a restart.
      if (FlushBatch(Context::Background())) return;
    }
  }

 private:
  static std::string ReportUrl(std::string_view server) {
    while (server.ends_with('/')) server.remove_suffix(1);
    return std::string(server) + "/report?f=morrant";
  }

  static http::ClientConfig ClientSettings(const DirectConfiguration& config) {
    http::ClientConfig settings;
    settings.timeout = config.RequestTimeout;
    settings.max_redirects = 0;  // the token must not follow a redirect elsewhere
    return settings;
  }

  Error Fail(Error err) {
    failures_.fetch_add(1);
    return err;
  }

  // Sends one report of at most one batch on `ctx`. Only the flush task and Close call it, never
  // at once. A report cut short by the end of `ctx` keeps its lines and counts no failure.
  Error FlushBatch(const Context& ctx) {
    std::deque<std::string> batch;
    {
      std::lock_guard lock(mu_);
      const std::size_t n = std::min(lines_.size(), static_cast<std::size_t>(config_.BatchSize));
      if (n == 0) return {};
      batch.insert(batch.end(), std::make_move_iterator(lines_.begin()),
                   std::make_move_iterator(lines_.begin() + static_cast<std::ptrdiff_t>(n)));
      lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::size_t size = 0;
    for (const std::string& line : batch) size += line.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string& line : batch) joined += line;
    auto [body, zerr] = crypto::Gzip(joined);
    if (zerr) return Fail(zerr);

    http::ClientRequest request;
    request.method = "POST";
    request.url = url_;
    request.header.Set("Content-Type", "application/octet-stream");
    request.header.Set("Content-Encoding", "gzip");
    request.header.Set("Authorization", "Bearer " + config_.Token);
    request.body = std::move(body);
    auto [response, err] = client_->Do(ctx, std::move(request));
    if (!err && response.status >= 200 && response.status < 300) {
      NoteDelivery({});
      return {};
    }
    if (err || WorthRetrying(response.status)) Requeue(std::move(batch));
    if (err && ctx.IsDone()) return err;
    if (!err) {
      err = Error::New("morrant direct ingestion: the service answered " +
                       std::to_string(response.status));
    }
    NoteDelivery(err);
    return Fail(std::move(err));
  }

  // Tells the configuration's callback when reports start failing and when they go through
  // again, once each way.
  void NoteDelivery(const Error& err) {
    const bool failing = static_cast<bool>(err);
    if (failing == failing_) return;
    failing_ = failing;
    if (config_.OnDeliveryChange) config_.OnDeliveryChange(err);
  }

  // Puts a batch back in front of the newer lines, dropping what no longer fits.
  void Requeue(std::deque<std::string> batch) {
    std::lock_guard lock(mu_);
    const std::size_t max = static_cast<std::size_t>(config_.MaxBufferSize);
    while (!batch.empty() && lines_.size() < max) {
      lines_.push_front(std::move(batch.back()));
      batch.pop_back();
    }
  }

  const DirectConfiguration config_;
  const std::string url_;
  std::unique_ptr<http::Client> client_;
  std::atomic<int64_t> failures_{0};
  std::atomic<bool> closed_{false};
  bool failing_ = false;  // whether the last report failed; FlushBatch's own
  std::mutex mu_;         // guards lines_; never held across I/O
  std::deque<std::string> lines_;
  FlushTask flusher_;
};

}  // namespace

Result<std::unique_ptr<Sender>> NewDirectSender(DirectConfiguration config) {
  if (config.Server.empty()) {
    return {nullptr, Error::New("morrant direct ingestion: the server is empty")};
  }
  if (config.Token.empty()) {
    return {nullptr, Error::New("morrant direct ingestion: the token is empty")};
  }
  if (config.BatchSize <= 0 || config.MaxBufferSize <= 0 ||
      config.FlushInterval <= Duration::zero()) {
    return {nullptr, Error::New("morrant direct ingestion: the batch size, the buffer size and "
                                "the flush interval must be positive")};
  }
  auto sender = std::make_unique<DirectSender>(std::move(config));
  sender->Start();
  return {std::move(sender), {}};
}

}  // namespace peldor::base::morrant
