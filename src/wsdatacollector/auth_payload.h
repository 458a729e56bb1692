// The login record the collector sends on each new connection, and where its password comes
// from. The password is a secret: it never reaches a log line or an error text.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"

namespace peldor::wsdatacollector {

struct obsAuthPayload {
  std::string UserName;
  std::string Password;
};
PELDOR_RECORD(obsAuthPayload, "wsdatacollector", PELDOR_FIELD(UserName, R"(json:"userName")"),
              PELDOR_FIELD(Password, R"(json:"password")"))

// Who logs in and how the password is found.
struct authSource {
  std::string username;
  std::string peldorAgentContext;
  // The password in the "saltrim" context.
  std::string agentSessionID;
  // The password file of the "gateway" context, read whole and untrimmed at every call.
  std::string passwordFilePath;
};

// The login record for the agent context, or "unable to open password file", "failed to read
// data from password file" (both logged with the file's path), or "invalid peldor agent context
// environment".
base::Result<obsAuthPayload> getAuthPayload(const authSource& source);

// The bytes sent on the connection: the record's JSON and CR LF.
std::string authPayloadLine(const obsAuthPayload& payload);

}  // namespace peldor::wsdatacollector
