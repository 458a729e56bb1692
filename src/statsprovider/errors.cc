/*
 * Renders provider failures as text, packs them into base::Error and classifies them again by id.
 * ToError stores the record as the payload; the three tests fetch it back with
 * As<StatsProviderError>() and answer false on null, so a foreign error is not judged by its text.
 */
#include "statsprovider/errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace peldor::statsprovider {
namespace {

// The size must match the list: with fewer entries than nine, the rest would be empty views and
// the empty id would count as systemic.
constexpr std::array<std::string_view, 9> kSystemicErrorIDs = {
    HttpTransportLayerError,
    ServiceNotAvailable,
    DwixUnauthenticated,
    DwixUnauthorized,
    DwixUnableToAllocateResource,
    OtherError,
    TimeOutCancelledContext,
    HostNotFound,
    InvalidURL,
};

bool HasMessageID(const StatsProviderError& e, std::string_view id) {
  return std::any_of(e.Messages.begin(), e.Messages.end(),
                     [&](const Message& m) { return m.ID == id; });
}

}  // namespace

bool IsSystemicErrorID(std::string_view id) {
  return std::find(kSystemicErrorIDs.begin(), kSystemicErrorIDs.end(), id) !=
         kSystemicErrorIDs.end();
}

std::string StatsProviderError::Error() const {
  std::string text = OpID + ":";
  if (!Messages.empty()) {
    for (size_t i = 0; i < Messages.size(); ++i) {
      const Message& m = Messages[i];
      if (i > 0) text += ", ";
      text += m.ID + "-" + m.Message_ + "-[";
      for (size_t j = 0; j < m.DataList.size(); ++j) {
        if (j > 0) text += ' ';
        text += m.DataList[j];
      }
      text += ']';
    }
  } else if (!ErrorCode.empty()) {
    text += ErrorCode + ":" + ErrMsg;
  } else {
    text += ErrorType;
  }
  return text;
}

const std::vector<std::string>* StatsProviderError::APIErrorData(const APIErrorType& id) const {
  if (!ErrorCode.empty()) return nullptr;
  for (const Message& m : Messages) {
    if (m.ID == id.str()) return &m.DataList;
  }
  return nullptr;
}

base::Error ToError(StatsProviderError spErr) {
  // Taken before the move below, which may leave the record's strings empty.
  std::string text = spErr.Error();
  return base::Error::WithPayload(std::move(text), std::move(spErr));
}

bool IsAPIError(const base::Error& err, const APIErrorType& id) {
  const StatsProviderError* e = err.As<StatsProviderError>();
  return e != nullptr && (HasMessageID(*e, id.str()) || e->ErrorType == id.str());
}

bool IsSystemicError(const base::Error& err, const SystemicErrorType& id) {
  const StatsProviderError* e = err.As<StatsProviderError>();
  return e != nullptr &&
         (e->ErrorCode == id.str() || HasMessageID(*e, id.str()) || e->ErrorType == id.str());
}

bool IsAnySystemicError(const base::Error& err) {
  const StatsProviderError* e = err.As<StatsProviderError>();
  if (e == nullptr) return false;
  // A non-empty ErrorCode is enough, whether or not the table holds it: "Invalid Response" counts
  // here although IsSystemicErrorID rejects it. ErrorType is not consulted, so a record with just
  // ErrorType "UNAUTHORIZED" gives false.
  return !e->ErrorCode.empty() ||
         std::any_of(e->Messages.begin(), e->Messages.end(),
                     [](const Message& m) { return IsSystemicErrorID(m.ID); });
}

}  // namespace peldor::statsprovider
