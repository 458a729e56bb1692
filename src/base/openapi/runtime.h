// A small client runtime for REST APIs described by OpenAPI: a generated operation describes
// itself (id, method, path template, media types, schemes), writes its parameters into a
// ClientRequest, and reads the answer with its own reader; the runtime builds the address, lets
// the request authenticator decorate the request, sends it over a base::http::Client and hands
// the answer over. Only JSON is spoken.
//
// A Runtime is filled before it is shared and never changed after; then Submit is safe from any
// number of threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/http/header.h"
#include "base/sync/context.h"

namespace peldor::base::openapi {

// An outgoing request as an operation's parameter writer and a request authenticator see it.
struct ClientRequest {
  // Bounds the call when the operation carries no context; zero for no bound.
  Duration timeout{};
  // Put, escaped, in place of "{name}" in the path template.
  std::map<std::string, std::string> path_params;
  // Sent in name order.
  std::map<std::string, std::string> query_params;
  http::Header header;
  // The JSON text of the body; none sends no body.
  std::optional<std::string> body;
};

// Decorates a request before it is sent (sets its credentials). A failure fails the call.
using AuthInfoWriter = std::function<Error(ClientRequest&)>;

// One call of a generated operation.
struct ClientOperation {
  std::string_view ID;
  std::string_view Method;
  std::string_view PathPattern;
  std::string_view ProducesMediaType = "application/json";
  std::string_view ConsumesMediaType = "application/json";
  // The operation's own schemes; the runtime's, when it has any, take their place.
  std::vector<std::string> Schemes;
  std::function<Error(ClientRequest&)> Params;
  // Reads the answer; what it returns is the call's result.
  std::function<Error(const http::ClientResponse&)> Reader;
  AuthInfoWriter AuthInfo;
  // When present it alone bounds the call; otherwise the request's time-out does.
  std::optional<base::Context> Context;
  // The web client to send with; none means the runtime's transport.
  std::shared_ptr<http::Client> Client;
};

struct Runtime {
  // "host" or "host:port" ("[::1]:80" for an IPv6 address).
  std::string Host;
  std::string BasePath;
  // Empty: every operation's own schemes apply.
  std::vector<std::string> Schemes;
  // None: a process-wide client with the default settings.
  std::shared_ptr<http::Client> Transport;
  // The time-out an operation called without parameters gets.
  Duration DefaultTimeout = std::chrono::seconds(30);
  // Longest answer body read; a longer one fails the call.
  std::size_t MaxResponseBytes = std::size_t{16} << 20;

  // Sends the operation and returns its reader's result, or the failure that stopped it first
  // (parameter writer, authenticator, transport, deadline).
  Error Submit(const ClientOperation& operation) const;
};

std::shared_ptr<Runtime> New(std::string host, std::string basePath,
                             std::vector<std::string> schemes = {});

}  // namespace peldor::base::openapi
