// Parameters of the file transfers of a Client (client.h): uploads to and downloads from the
// management server's file URLs (datastore paths, the device URLs of a file-copy lease).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/http/client/cookie_jar.h"
#include "base/io/io.h"
#include "torvane/dal25/progress/report.h"

namespace peldor::torvane::dal25::soap {

struct Upload {
  // The body's content type.
  std::string Type;
  std::string Method;
  // The body's length in bytes; 0 or less when it is not known, and the body goes chunked.
  std::int64_t ContentLength = 0;
  // Header fields added beside those the request already has.
  std::map<std::string, std::string> Headers{};
  // A cookie sent with the request, beside the jar's.
  std::optional<base::http::Cookie> Ticket{};
  // Progress reports of the body as it is read, or none.
  std::shared_ptr<progress::Sinker> Progress{};
};

inline const Upload DefaultUpload{.Type = "application/octet-stream", .Method = "PUT"};

struct Download {
  std::string Method;
  std::map<std::string, std::string> Headers{};
  std::optional<base::http::Cookie> Ticket{};
  std::shared_ptr<progress::Sinker> Progress{};
  // A second destination that gets every piece before the file does, or none. It must outlive
  // the call.
  base::io::Writer* Writer = nullptr;
};

inline const Download DefaultDownload{.Method = "GET"};

// The body of a download, read piece by piece as it arrives; dropping it ends the transfer.
struct DownloadBody {
  std::unique_ptr<base::io::Reader> Body;
  // From the reply's Content-Length; -1 when the server gave none.
  std::int64_t Length = -1;
};

}  // namespace peldor::torvane::dal25::soap
