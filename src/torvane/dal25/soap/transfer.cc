/*
 * Moves file bodies between a Client's web connection and local readers, writers and files.
 * UploadFile measures and opens a file and lets Upload stream it as the request body; DownloadFile
 * gets a streamed reply through Download and DownloadRequest and hands its body to WriteFile. In
 * both directions the source can be wrapped in a progress reader, so reports follow from the
 * reads, and Done has to come last, with the final result. Extra header fields and the ticket
 * cookie take the same path for uploads and downloads.
 */
#include <charconv>

#include "base/http/client/body_reader.h"
#include "base/io/copy.h"
#include "base/io/file.h"
#include "torvane/dal25/progress/reader.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::torvane::dal25::soap {
namespace {

namespace http = base::http;

bool IsTokenChar(char c) {
  return c > 0x20 && c < 0x7f &&
         std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// Space and comma pass here because CookiePair quotes them; a quote or backslash would break that
// quoting, and a semicolon would begin another cookie.
bool IsCookieValueChar(char c) {
  return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
}

// "name=value" for a Cookie field. Bytes a cookie may not carry are left out, so a ticket can
// never add a cookie or a header field of its own; a value with a space or a comma is quoted.
std::string CookiePair(const http::Cookie& cookie) {
  std::string out;
  for (char c : cookie.name) {
    if (IsTokenChar(c)) out += c;
  }
  out += '=';
  std::string value;
  for (char c : cookie.value) {
    if (IsCookieValueChar(c)) value += c;
  }
  // Tested after the filtering, so the two quotes added here are the only ones in the value: t 1
  // becomes "t 1", while a;b has already become ab and stays unquoted.
  if (value.find_first_of(" ,") != std::string::npos) value = '"' + value + '"';
  return out + value;
}

void AddFields(http::Header& header, const std::map<std::string, std::string>& fields,
               const std::optional<http::Cookie>& ticket) {
  // Add keeps a field that is already there, so a Content-Type from the caller goes out beside the
  // one Upload set.
  for (const auto& [name, value] : fields) header.Add(name, value);
  if (ticket) header.Add("Cookie", CookiePair(*ticket));
}

// The reply's Content-Length, or -1 when it has none that reads as a length.
std::int64_t ContentLength(const http::Header& header) {
  if (!header.Has("Content-Length")) return -1;
  std::string text = header.Get("Content-Length");
  std::int64_t length = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // The whole text has to be used up: "10" gives 10, while "10x", "-5", an empty field and a
  // number beyond 64 bits give -1.
  if (ec != std::errc() || end != text.data() + text.size() || length < 0) return -1;
  return length;
}

// Each piece goes to the second destination first, then to the file.
class BothWriter final : public base::io::Writer {
 public:
  BothWriter(base::io::Writer& first, base::io::Writer& second) : first_(first), second_(second) {}
  base::Error Write(std::string_view data) override {
    if (base::Error err = first_.Write(data)) return err;
    return second_.Write(data);
  }

 private:
  base::io::Writer& first_;
  base::io::Writer& second_;
};

}  // namespace

base::Error Client::Upload(const base::Context& ctx, base::io::Reader& f, const boost::urls::url& u,
                           const soap::Upload& param) {
  base::io::Reader* source = &f;
  std::unique_ptr<progress::Reader> pr;
  if (param.Progress) {
    pr = progress::NewReader(ctx, param.Progress, f, param.ContentLength, ProgressClock());
    source = pr.get();
  }

  http::ClientRequest request;
  request.method = param.Method;
  request.url = std::string(u.buffer());
  request.body_source = source;
  // A length of 0 counts as unknown too, so an empty file is sent in chunks.
  request.content_length = param.ContentLength > 0 ? param.ContentLength : -1;
  request.header.Set("Content-Type", param.Type);
  AddFields(request.header, param.Headers, param.Ticket);

  auto [reply, err] = web_->Do(ctx, std::move(request));
  if (!err && reply.status != 200 && reply.status != 201) err = base::Error::New(reply.status_text);
  // Comes after the status check, so the final report also carries a refusal by the server.
  if (pr) pr->Done(err);
  return err;
}

base::Error Client::UploadFile(const base::Context& ctx, std::string_view file,
                               const boost::urls::url& u, soap::Upload* param) {
  soap::Upload defaults = DefaultUpload;
  // With a caller's param this is a reference to it, so the size set below is visible to the
  // caller afterwards; without one, a local copy is changed because DefaultUpload is const.
  soap::Upload& p = param != nullptr ? *param : defaults;
  auto [size, stat_err] = base::io::FileSize(file);
  if (stat_err) return stat_err;
  auto [f, open_err] = base::io::File::OpenRead(file);
  if (open_err) return open_err;
  p.ContentLength = size;
  return Upload(ctx, *f, u, p);
}

base::Result<http::StreamedResponse> Client::DownloadRequest(const base::Context& ctx,
                                                             const boost::urls::url& u,
                                                             const soap::Download& param) {
  http::ClientRequest request;
  request.method = param.Method;
  request.url = std::string(u.buffer());
  AddFields(request.header, param.Headers, param.Ticket);
  // Without it the web client asks for gzip and decodes it, and the bytes would no longer
  // match the length the server gave.
  if (!request.header.Has("Accept-Encoding")) request.header.Set("Accept-Encoding", "identity");
  return web_->Stream(ctx, std::move(request));
}

base::Result<DownloadBody> Client::Download(const base::Context& ctx, const boost::urls::url& u,
                                            const soap::Download& param) {
  auto [reply, err] = DownloadRequest(ctx, u, param);
  if (err) return {{}, err};
  // Made before the status check, so the early return drops the body and with it the transfer.
  auto body = std::make_unique<http::BodyReader>(reply);
  if (reply.status != 200) {
    return {{},
            base::Error::New("download(" + std::string(u.buffer()) + "): " + reply.status_text)};
  }
  return {DownloadBody{std::move(body), ContentLength(reply.header)}, {}};
}

base::Error Client::DownloadFile(const base::Context& ctx, std::string_view file,
                                 const boost::urls::url& u, const soap::Download* param) {
  const soap::Download& p = param != nullptr ? *param : DefaultDownload;
  auto [body, err] = Download(ctx, u, p);
  if (err) return err;
  return WriteFile(ctx, file, *body.Body, body.Length, p.Progress, p.Writer);
}

base::Error Client::WriteFile(const base::Context& ctx, std::string_view file,
                              base::io::Reader& src, std::int64_t size,
                              std::shared_ptr<progress::Sinker> s, base::io::Writer* w) {
  // Creating the file comes first: if it fails, src has not been read and no progress report is
  // begun.
  auto [fh, err] = base::io::File::Create(file);
  if (err) return err;
  base::io::Reader* source = &src;
  std::unique_ptr<progress::Reader> pr;
  if (s) {
    pr = progress::NewReader(ctx, std::move(s), src, size, ProgressClock());
    source = pr.get();
  }
  // Built even without a second destination, when it is not used: dst is then the file alone, so
  // each piece is written once.
  BothWriter both(w != nullptr ? *w : *fh, *fh);
  base::io::Writer& dst = w != nullptr ? static_cast<base::io::Writer&>(both) : *fh;
  base::Error result = base::io::Copy(dst, *source).err;
  base::Error close_err = fh->Close();
  // A close error counts only when the copy succeeded, so the first failure is the one returned
  // and reported.
  if (!result) result = close_err;
  if (pr) pr->Done(result);
  return result;
}

}  // namespace peldor::torvane::dal25::soap
