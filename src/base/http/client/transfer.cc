/*
 * Moves one transfer's bytes between libcurl and the rest of the client, and turns a failed run
 * into an error. libcurl calls OnHeaderLine, OnBody and OnUpload on the loop thread, while
 * FeedBody reads the source on the caller's thread and hands its pieces over through a bounded
 * channel. A callback must not wait, so a full or empty channel pauses its direction until
 * Pool::ResumePaused finds room or data. The callbacks leave their reasons in fields such as
 * failure and too_large, which Classify reads ahead of libcurl's code.
 */
#include "base/http/client/transfer.h"

#include <cerrno>
#include <cstring>

#include "base/http/client/multi_loop.h"
#include "base/http/client/redirect.h"
#include "base/strings/strings.h"

namespace peldor::base::http::transfer {

void Transfer::Pause(int direction) {
  // Added to the set, not assigned, since sending and receiving can be paused at the same time.
  paused |= direction;
  MultiLoop::Shared().MarkPaused(multi);
}

Error Failure(FailureKind kind, int code, const std::string& text, Error cause) {
  return Error::WithPayload(text, ClientFailure{kind, code, "", ""}, std::move(cause));
}

// The transfer's own reasons are checked first: when a callback refuses data by returning 0,
// libcurl reports just a write error, which would hide them.
Error Classify(Transfer& t, CURLcode code) {
  std::string prefix = t.Prefix();
  if (t.pin_mismatch) {
    return Error::WithPayload(
        prefix + "the peer's certificate does not have the pinned thumbprint " + t.pin,
        ClientFailure{FailureKind::kThumbprintMismatch, code, t.peer, t.pin});
  }
  if (!t.failure.empty()) return Failure(FailureKind::kOther, code, prefix + t.failure);
  // Two ways to the same error: libcurl refuses a length announced above the limit, and OnBody
  // sets too_large when the bytes counted pass it.
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return Failure(
        FailureKind::kOther, code,
        prefix + "the response body is larger than " + std::to_string(t.max_body) + " bytes");
  }
  std::string detail = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
  while (!detail.empty() && detail.back() == '\n') detail.pop_back();
  std::string text = prefix + detail;
  long os_errno = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &os_errno);
  FailureKind kind = FailureKind::kOther;
  // An ASN1 complaint in the text decides only where the code gives no kind of its own, so a
  // time-out that mentions it stays a time-out.
  bool asn1 = detail.find("ASN1") != std::string::npos || detail.find("asn1") != std::string::npos;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      kind = FailureKind::kTimeout;
      break;
    case CURLE_SSL_CERTPROBLEM:
      kind = FailureKind::kBadCertificate;
      break;
    case CURLE_COULDNT_CONNECT:
      kind = os_errno == ECONNREFUSED ? FailureKind::kRefused : FailureKind::kNetwork;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      kind = FailureKind::kNetwork;
      break;
    default:
      kind = asn1 ? FailureKind::kBadCertificate : FailureKind::kOther;
  }
  if (kind == FailureKind::kOther && asn1) kind = FailureKind::kBadCertificate;
  return Failure(kind, code, text);
}

size_t OnHeaderLine(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string_view line(data, size * n);
  // A status line starts a new header block, so fields of an earlier one, such as an interim 100,
  // are dropped. "HTTP/1.1 404 Not Found" gives status 404 and status_text "404 Not Found".
  if (line.starts_with("HTTP/")) {
    t->header = Header();
    auto sp = line.find(' ');
    t->status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    t->status_text = sp == std::string_view::npos
                         ? ""
                         : std::string(strings::Trim(line.substr(sp + 1), " \t\r\n"));
    return size * n;
  }
  std::string trimmed = std::string(strings::Trim(line, " \t\r\n"));
  if (trimmed.empty()) {
    // A blank line ends a block. Interim 1xx answers and redirects to follow are passed over, and
    // header_done keeps on_header from firing twice.
    if (t->status / 100 == 1 || t->header_done || FollowsRedirect(*t)) return size * n;
    if (!t->failure.empty()) return 0;
    t->header_done = true;
    if (t->on_header) t->on_header();
    return size * n;
  }
  auto colon = trimmed.find(':');
  if (colon != std::string::npos) {
    t->header.Add(
        trimmed.substr(0, colon),
        std::string(strings::Trim(std::string_view(trimmed).substr(colon + 1), " \t\r\n")));
  }
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t bytes = size * n;
  if (!t->next_url.empty()) return bytes;  // a redirect's body
  if (!t->streaming) {
    // Checked before appending, so a body of exactly max_body bytes passes: with a limit of 10 and
    // 8 held, 2 more fit and 3 do not.
    if (t->max_body > 0 &&
        t->response_body.size() + bytes > static_cast<std::uint64_t>(t->max_body)) {
      t->too_large = true;
      return 0;
    }
    t->response_body.append(data, bytes);
    return bytes;
  }
  if (!t->header_done) {
    t->header_done = true;
    if (t->on_header) t->on_header();
  }
  if (t->chunks->IsClosed()) return 0;  // the reader gave up: end the transfer
  if (t->chunks->Len() >= t->chunks->Cap() || !t->chunks->TrySend(std::string(data, bytes))) {
    // libcurl hands the same bytes again when the transfer resumes.
    t->Pause(CURLPAUSE_RECV);
    return CURL_WRITEFUNC_PAUSE;
  }
  return bytes;
}

size_t OnUpload(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t room = size * n;
  size_t copied = 0;
  while (copied < room) {
    if (t->upload_offset == t->upload_piece.size()) {
      // Closed is read before the channel is emptied, so a piece sent just before the close is
      // never taken for the end of the body.
      bool closed = t->upload->IsClosed();
      auto next = t->upload->TryRecv();
      if (!next) {
        // Bytes already copied must be reported now, as a pause result would lose them; the next
        // call finds copied at 0 and pauses then.
        if (copied > 0) return copied;
        if (!closed) {
          t->Pause(CURLPAUSE_SEND);
          return CURL_READFUNC_PAUSE;
        }
        return t->source_failed ? CURL_READFUNC_ABORT : 0;
      }
      t->upload_piece = std::move(*next);
      t->upload_offset = 0;
      continue;
    }
    size_t take = std::min(room - copied, t->upload_piece.size() - t->upload_offset);
    std::memcpy(data + copied, t->upload_piece.data() + t->upload_offset, take);
    t->upload_offset += take;
    copied += take;
  }
  return copied;
}

// Caller's thread: reads the request body's source into the transfer until the source ends or
// fails, or the transfer ends (then its outcome tells why). Returns the source's failure.
Error FeedBody(const Context& ctx, io::Reader& source, Transfer& t) {
  for (;;) {
    std::string piece(kUploadPieceBytes, '\0');
    auto [n, err] = source.Read(piece);
    // Data is sent before the error is looked at, so a read that returns its last bytes together
    // with Eof loses nothing.
    if (n > 0) {
      piece.resize(n);
      if (!t.upload->Send(ctx, std::move(piece))) return {};
    }
    if (!err) continue;
    // Set before Close: OnUpload reads it once it sees the channel closed and drained, and would
    // otherwise end a cut-off body as if it were complete.
    if (!err.Is(io::Eof())) t.source_failed = true;
    t.upload->Close();
    return err.Is(io::Eof()) ? Error() : err;
  }
}

Error SourceError(const Transfer& t, const Error& cause) {
  return Failure(FailureKind::kOther, 0, t.Prefix() + cause.Text(), cause);
}

}  // namespace peldor::base::http::transfer
