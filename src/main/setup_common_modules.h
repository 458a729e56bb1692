// The small setup operations start-up runs, each for one component or one piece of the
// environment. They are separate from the start-up sequence so that their rules (URLs, proxies,
// bounded waits) can be tested alone.
#pragma once

#include <string>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "base/sync/done.h"

namespace peldor {

// Cancels a component and waits, at most `bound`, for its signal to close; then logs `inTime`
// (info) or `tooLate` (warning).
void cancelAndWait(const base::CancelFunc& cancel, const base::DoneSignal& done,
                   base::Duration bound, const char* inTime, const char* tooLate,
                   base::Clock& clock = base::SystemClock());

// The agent platform's websocket base URL from ORLAK_URL: its scheme "https" becomes "wss" and
// "http" "ws". Ends the process with the fatal records the agent environment defines when the
// variable is empty, unparsable or of another scheme.
std::string OrlakWebSocketBaseURL(const std::string& orlakUrl);

// The management server's GUID: the last 36 characters of SLT_ID, empty when it is empty. A
// non-empty value shorter than 36 characters ends the process with the fatal "Invalid SLT ID".
std::string SltGUID(const std::string& sltId);

// The proxy of the agent-platform dispatcher from HTTPS_PROXY_HOST/PORT/USER/PWD, else the
// HTTP_ twins; empty when neither host is set.
std::string DispatcherProxyURL();

// The observability agents' websocket endpoint: GW_BASE_URL with its scheme turned into "wss" or
// "ws" and "/agents/observability-agent/<SLT_ID>" joined to its path, followed by "/". Ends the
// process with the fatal records the agent environment defines on a bad value.
std::string configureObsUrl(const std::string& gwBaseUrl, const std::string& sltId);

}  // namespace peldor
