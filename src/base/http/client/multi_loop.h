// The one thread that drives every libcurl multi handle of the process (one per client pool)
// with libcurl's socket interface over epoll, so the number of threads does not grow with the
// number of hosts or transfers.
//
// Post is safe from any thread; everything else runs on the loop thread only, inside posted
// functions or the owners' callbacks.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>

namespace peldor::base::http {

// A pool's side of the loop, called on the loop thread.
class MultiOwner {
 public:
  virtual ~MultiOwner() = default;
  // A transfer of this multi handle ended.
  virtual void OnDone(CURLMsg* msg) = 0;
  // Resumes paused transfers that can go on; true while some remain paused.
  virtual bool ResumePaused() = 0;
};

class MultiLoop {
 public:
  // The process's loop, started on first use.
  static MultiLoop& Shared();
  ~MultiLoop();

  void Post(std::function<void()> fn);

  // Loop thread only.
  void Attach(CURLM* multi, MultiOwner* owner);
  void Detach(CURLM* multi);
  // Lets libcurl act on a multi handle at once (after adding or resuming a transfer).
  void Kick(CURLM* multi);
  // A transfer of this handle paused: the owner's ResumePaused is called until none remain.
  void MarkPaused(CURLM* multi);

  struct State;

 private:
  MultiLoop();
  std::unique_ptr<State> state_;
};

}  // namespace peldor::base::http
