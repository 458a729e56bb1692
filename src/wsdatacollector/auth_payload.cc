/*
 * Builds the login record for the configured agent context and encodes it as one line for the
 * connection. The context picks the password's source, a file or the session id, and any other
 * context is an error.
 */
#include "wsdatacollector/auth_payload.h"

#include "base/json/encode.h"
#include "plogger/field.h"
#include "util/read_file.h"
#include "wsdatacollector/logger.h"

namespace peldor::wsdatacollector {
namespace {

base::Result<obsAuthPayload> getAuthPayloadForGateway(const authSource& source) {
  auto [content, err] = util::ReadWholeFile(source.passwordFilePath);
  if (err) {
    // The file's reader words a failed open as "open <path>: ..." and a failed read as
    // "read <path>: ...".
    const bool opening = err.Text().starts_with("open ");
    // The log line carries the reader's error and the path, while the caller gets only the fixed
    // text below.
    Loggers().Logger().Error(
        opening ? "Unable to open password file" : "Failed to read data from password file",
        plogger::Err(err), plogger::String("File", source.passwordFilePath));
    return {{},
            base::Error::New(opening ? "unable to open password file"
                                     : "failed to read data from password file")};
  }
  // The content is taken as it stands, so a newline at the end of the file becomes part of the
  // password.
  return {{.UserName = source.username, .Password = std::move(content)}, {}};
}

}  // namespace

base::Result<obsAuthPayload> getAuthPayload(const authSource& source) {
  if (source.peldorAgentContext == "gateway") return getAuthPayloadForGateway(source);
  if (source.peldorAgentContext == "saltrim") {
    return {{.UserName = source.username, .Password = source.agentSessionID}, {}};
  }
  return {{}, base::Error::New("invalid peldor agent context environment")};
}

std::string authPayloadLine(const obsAuthPayload& payload) {
  // A record of two text fields always encodes.
  return base::json::Marshal(payload).value + "\r\n";
}

}  // namespace peldor::wsdatacollector
