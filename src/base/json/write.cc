#include "base/json/write.h"

#include "base/json/escape.h"

namespace peldor::base::json {

void AppendValue(std::string& out, const Value& v, const WriteOptions& options) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      out.append("null");
      return;
    case Value::Kind::kBool:
      out.append(v.AsBool() ? "true" : "false");
      return;
    case Value::Kind::kNumber:
      out.append(v.text());
      return;
    case Value::Kind::kString:
      AppendQuoted(out, v.text(), options.escape_html);
      return;
    case Value::Kind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        AppendValue(out, item, options);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::kObject: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : v.members()) {
        if (!first) out.push_back(',');
        first = false;
        AppendQuoted(out, key, options.escape_html);
        out.push_back(':');
        AppendValue(out, member, options);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string Write(const Value& v, const WriteOptions& options) {
  std::string out;
  AppendValue(out, v, options);
  return out;
}

}  // namespace peldor::base::json
