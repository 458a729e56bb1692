#include "base/reflect/type_of.h"

#include <mutex>
#include <new>

namespace peldor::base::reflect::detail {

namespace {

// Process-wide build state; every member is guarded by the build mutex.
struct BuildSession {
  int depth = 0;
  std::vector<std::atomic<bool>*> finished;
};

std::recursive_mutex& BuildMutex() {
  static std::recursive_mutex mu;
  return mu;
}

BuildSession& Session() {
  static BuildSession session;
  return session;
}

}  // namespace

void BuildOnce(std::atomic<bool>& ready, bool& started, void* storage, void (*fill)(Type&)) {
  std::lock_guard<std::recursive_mutex> lock(BuildMutex());
  if (ready.load(std::memory_order_relaxed) || started) return;
  started = true;
  BuildSession& s = Session();
  ++s.depth;
  s.finished.push_back(&ready);
  fill(*new (storage) Type());
  if (--s.depth > 0) return;
  // Descriptors that refer to each other are published together, so no thread sees one whose
  // element descriptor is still being filled.
  for (std::atomic<bool>* done : s.finished) done->store(true, std::memory_order_release);
  s.finished.clear();
}

void FillRecord(Type& t, const RecordDecl& decl, const Type* (*pointer)()) {
  t.kind = Kind::kStruct;
  t.name = decl.name;
  t.pkg = decl.pkg;
  t.fields.reserve(decl.fields.size());
  for (const FieldDecl& d : decl.fields) {
    Field& f = t.fields.emplace_back();
    f.index = t.fields.size() - 1;
    // May build the field's descriptor, which may refer back to this record's.
    f.type = d.type();
    f.tag = Tag(d.tag);
    f.embedded = d.embedded;
    f.get = d.get;
    // An embedded field takes its type's name (the pointee's, for a pointer).
    const Type* named = f.type->kind == Kind::kPtr ? f.type->elem : f.type;
    f.name = d.embedded ? named->name : d.name;
    f.exported = !f.name.empty() && f.name.front() >= 'A' && f.name.front() <= 'Z';
  }
  t.pointer = pointer();
}

}  // namespace peldor::base::reflect::detail
