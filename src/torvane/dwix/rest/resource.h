// Addresses and bodies of the management server's REST requests. A Resource is one address,
// changed in place by its methods so calls chain:
//   client.Resource(kSessionPath).WithAction("get").Request("POST")
// A Resource belongs to one thread at a time.
#pragma once

#include <boost/url/url.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/io/io.h"
#include "base/reflect/value.h"

namespace peldor::torvane::dwix::rest {

// The root of the REST services; a resource path beginning with kAPIRoot is a second root and is
// used as it stands.
inline constexpr std::string_view kRESTRoot = "/rest";
inline constexpr std::string_view kAPIRoot = "/api";

// Fails every read with the error it holds.
class errorReader final : public base::io::Reader {
 public:
  explicit errorReader(base::Error err) : err_(std::move(err)) {}
  base::Result<std::size_t> Read(std::span<char>) override { return {0, err_}; }

 private:
  base::Error err_;
};

// A request ready for Client::Do. A body that could not be encoded is a reader that fails, so the
// encoding error surfaces when the request is sent.
struct HTTPRequest {
  base::http::ClientRequest http;
  std::shared_ptr<base::io::Reader> failingBody{};
};

// The JSON body of a request: the encoding of `value` with HTML characters escaped and a newline
// after it, or, when the value cannot be encoded, an errorReader with the error.
struct encodedBody {
  std::string text;
  std::shared_ptr<errorReader> failed;
};
encodedBody encode(base::reflect::Value value);

class Resource {
 public:
  explicit Resource(boost::urls::url address) : u(std::move(address)) {}

  // Appends "/id:" and the id to the path.
  Resource& WithID(std::string_view id);
  // WithParam("~action", action).
  Resource& WithAction(std::string_view action);
  // Sets `name` to the single value `value`, replacing earlier values and keeping the other
  // parameters; the query is written back encoded, keys sorted.
  Resource& WithParam(std::string_view name, std::string_view value);

  std::string String() const { return std::string(u.buffer()); }

  // A request for `method` on this address; with `body`, its JSON encoding (encode) is the body.
  HTTPRequest Request(std::string_view method, base::reflect::Value body = {}) const;

  boost::urls::url u;
};

}  // namespace peldor::torvane::dwix::rest
