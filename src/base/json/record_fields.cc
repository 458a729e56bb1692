#include "base/json/record_fields.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace peldor::base::json {
namespace {

using reflect::Kind;

// Go accepts a tag name made of letters, digits and these punctuation characters.
bool IsValidTagName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool ok = u >= 0x80 || std::isalnum(u) ||
              std::string_view("!#$%&()*+-./:;<=>?@[]^_{|}~ ").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool QuotableKind(Kind k) {
  return k == Kind::kBool || k == Kind::kString || reflect::IsSignedInt(k) ||
         reflect::IsUnsignedInt(k) || reflect::IsFloat(k);
}

std::vector<RecordField> Compute(const reflect::Type* record) {
  struct Pending {
    const reflect::Type* type;
    std::vector<size_t> index;
  };
  std::vector<Pending> current;
  std::vector<Pending> next{{record, {}}};
  std::map<const reflect::Type*, int> count;
  std::map<const reflect::Type*, int> next_count;
  std::vector<const reflect::Type*> visited;
  std::vector<RecordField> fields;

  while (!next.empty()) {
    current = std::move(next);
    next.clear();
    count = std::move(next_count);
    next_count.clear();
    for (const Pending& f : current) {
      if (std::find(visited.begin(), visited.end(), f.type) != visited.end()) continue;
      visited.push_back(f.type);
      for (const reflect::Field& sf : f.type->fields) {
        // Go reads and writes only public fields, and those promoted from embedded records.
        const reflect::Type* inner = sf.type->kind == Kind::kPtr ? sf.type->elem : sf.type;
        if (!sf.exported && !(sf.embedded && inner->kind == Kind::kStruct)) continue;
        reflect::TagValue tag = sf.tag.Get("json");
        if (tag.present && tag.raw == "-") continue;
        std::string name = IsValidTagName(tag.name) ? tag.name : "";
        std::vector<size_t> index = f.index;
        index.push_back(sf.index);
        const reflect::Type* ft = sf.type;
        if (ft->name.empty() && ft->kind == Kind::kPtr) ft = ft->elem;
        bool quoted = tag.Has("string") && QuotableKind(ft->kind);
        if (!name.empty() || !sf.embedded || ft->kind != Kind::kStruct || ft->is_time) {
          RecordField field{name.empty() ? sf.name : name, index, sf.type, !name.empty(),
                            tag.Has("omitempty"),          quoted};
          fields.push_back(field);
          // Two embedded copies of one record at this depth: both copies of the field go in,
          // and the tie below removes them.
          if (count[f.type] > 1) fields.push_back(field);
          continue;
        }
        if (++next_count[ft] == 1) next.push_back({ft, index});
      }
    }
  }

  std::stable_sort(fields.begin(), fields.end(), [](const RecordField& a, const RecordField& b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.index.size() != b.index.size()) return a.index.size() < b.index.size();
    if (a.tagged != b.tagged) return a.tagged;
    return a.index < b.index;
  });
  std::vector<RecordField> out;
  for (size_t i = 0; i < fields.size();) {
    size_t j = i + 1;
    while (j < fields.size() && fields[j].name == fields[i].name) ++j;
    bool tie = j - i > 1 && fields[i].index.size() == fields[i + 1].index.size() &&
               fields[i].tagged == fields[i + 1].tagged;
    if (!tie) out.push_back(fields[i]);
    i = j;
  }
  std::sort(out.begin(), out.end(),
            [](const RecordField& a, const RecordField& b) { return a.index < b.index; });
  return out;
}

}  // namespace

const std::vector<RecordField>& RecordFields(const reflect::Type* record) {
  // Each thread remembers what it has looked up, so the codecs' per-object lookups take no lock;
  // the shared cache's entries are never changed or freed, so the remembered pointers stay good.
  thread_local std::unordered_map<const reflect::Type*, const std::vector<RecordField>*> seen;
  auto it = seen.find(record);
  if (it != seen.end()) return *it->second;
  static std::mutex mu;
  static std::map<const reflect::Type*, std::unique_ptr<const std::vector<RecordField>>> cache;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = cache[record];
  if (!slot) slot = std::make_unique<const std::vector<RecordField>>(Compute(record));
  seen.emplace(record, slot.get());
  return *slot;
}

}  // namespace peldor::base::json
