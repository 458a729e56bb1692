/*
 * Writes a payload as the JSON text of one message, appended to the caller's string.
 * AppendPayloadJSON fixes the key order and hands the data to DataWriter through std::visit.
 * ProviderJSON uses the resource id step alone.
 */
#include "oapdatadispatcher/payload.h"

#include <tuple>

#include "base/json/encode.h"
#include "base/json/escape.h"
#include "base/json/write.h"

namespace peldor::oapdatadispatcher {
namespace {

// Records and raw text go through the reflecting encoder, which only reads them.
template <class T>
base::Error AppendRecord(std::string& out, const T& v) {
  return base::json::AppendEncoded(out, base::reflect::Value::Of(const_cast<T&>(v)));
}

// An absent id is written as null, so its key stays in the message.
base::Error AppendResourceID(std::string& out, const std::optional<pcommon::ResourceID>& id) {
  if (!id) {
    out.append("null");
    return {};
  }
  return AppendRecord(out, *id);
}

struct DataWriter {
  std::string& out;
  base::Error operator()(const base::json::Value& v) const {
    base::json::AppendValue(out, v);
    return {};
  }
  // Takes HostData and RawMessage; for a base::json::Value the overload above is the better match.
  template <class T>
  base::Error operator()(const T& record) const {
    return AppendRecord(out, record);
  }
};

}  // namespace

// The first error stops the writing and leaves an unfinished object in out, so the text is usable
// only when no error is returned.
base::Error AppendPayloadJSON(std::string& out, const DataPayload& payload) {
  out.append(R"({"gwId":)");
  base::json::AppendQuoted(out, payload.GatewayID);
  out.append(R"(,"sltId":)");
  base::json::AppendQuoted(out, payload.SltID);
  out.append(R"(,"sddcId":)");
  base::json::AppendQuoted(out, payload.SddcID);
  out.append(R"(,"provider":)");
  if (base::Error err = AppendResourceID(out, payload.Provider)) return err;
  out.append(R"(,"appliance":)");
  if (base::Error err = AppendResourceID(out, payload.Appliance)) return err;
  out.append(R"(,"data":)");
  if (base::Error err = std::visit(DataWriter{out}, payload.Data)) return err;
  out.push_back('}');
  return {};
}

std::string ProviderJSON(const DataPayload& payload) {
  std::string out;
  // A record of four strings always writes.
  std::ignore = AppendResourceID(out, payload.Provider);
  return out;
}

}  // namespace peldor::oapdatadispatcher
