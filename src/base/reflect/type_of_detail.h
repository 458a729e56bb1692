// How TypeOf builds descriptors: the traits that tell C++ types apart and the fill functions of
// every kind. Included by type_of.h only; nothing here is for direct use.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clock/clock.h"
#include "base/reflect/handle.h"
#include "base/reflect/interface.h"
#include "base/reflect/record_decl.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type.h"

namespace peldor::base::reflect {

namespace detail {

// Takes type parameters only, so std::array, whose second argument is a number, needs a trait of
// its own below.
template <class T, template <class...> class Tmpl>
inline constexpr bool kIsSpec = false;
template <template <class...> class Tmpl, class... A>
inline constexpr bool kIsSpec<Tmpl<A...>, Tmpl> = true;

template <class T>
inline constexpr bool kIsStdArray = false;
template <class E, size_t N>
inline constexpr bool kIsStdArray<std::array<E, N>> = true;

// Fill tests this on T itself and on what a std::optional holds, so an optional container becomes
// a nil-able container and not a pointer to one.
template <class T>
inline constexpr bool kIsContainer =
    kIsSpec<T, std::vector> || kIsSpec<T, std::map> || kIsSpec<T, std::set>;

// The unqualified call is looked up through the namespace of T, and any return type satisfies it.
// Records, enumerations and interfaces can all match, so Fill must settle which one T is before it
// uses the result.
template <class T>
concept Described = requires(const T* p) {
  PeldorDescribe(p);
};

// A function with another return type leaves this false, and the hooks are then left unset without
// a compile error.
template <class T>
concept HasHooks = requires(const T* p) {
  { PeldorHooks(p) } -> std::same_as<std::vector<Hook>>;
};

// Both directions are required: a type with only one of the two methods gets neither text
// operation.
template <class T>
concept HasTextForm = requires(const T& c, T& m, std::string_view text) {
  { c.MarshalText() } -> std::same_as<Result<std::string>>;
  { m.UnmarshalText(text) } -> std::same_as<Error>;
};

// Depends on T so that the static_assert in the last branch of Fill fires only when that branch is
// chosen, not whenever the header is read.
template <class T>
inline constexpr bool kAlwaysFalse = false;

// std::shared_ptr<C> of a class declared with PELDOR_HANDLE (handle.h).
template <class T>
inline constexpr bool kIsHandle = false;
// The exact return type separates a handle from a shared_ptr to a record, whose PeldorDescribe
// returns a RecordDecl and which goes to FillPointer.
template <class C>
inline constexpr bool kIsHandle<std::shared_ptr<C>> = requires(const C* p) {
  { PeldorDescribe(p) } -> std::same_as<HandleDecl>;
};

// Constructs a descriptor in `storage` and fills it with `fill`, unless it is ready or being
// filled. Descriptors are published (`ready`) when the outermost build ends, together with every
// descriptor that build made.
void BuildOnce(std::atomic<bool>& ready, bool& started, void* storage, void (*fill)(Type&));

// Fills a record's descriptor from its declaration; `pointer` gives the descriptor of the
// reference to it (Go's *T).
void FillRecord(Type& t, const RecordDecl& decl, const Type* (*pointer)());

// A descriptor's place. Every member is constant-initialised, so TypeOf works during static
// initialisation without a guard; the descriptor, built in place, is never destroyed, as
// descriptors outlive every user.
template <class T>
struct Slot {
  alignas(Type) static inline std::byte storage[sizeof(Type)];
  // Stored with release order and loaded by TypeOf with acquire order, so a thread that reads true
  // also sees the filled descriptor.
  static inline std::atomic<bool> ready{false};
  // A plain bool is enough because BuildOnce touches it only under the build mutex. While it is
  // true and `ready` is false, a nested TypeOf returns at once with the address of the unfinished
  // descriptor, which is what ends the recursion for types that refer to themselves.
  static inline bool started = false;
  // There is a Type here only after BuildOnce has constructed it. std::launder is needed because
  // the pointer is derived from the byte array and not from the placement new.
  static Type& type() { return *std::launder(reinterpret_cast<Type*>(storage)); }
};

// Access to the container inside a plain or nil-able (std::optional) container object.
template <class Outer>
struct Holder {
  using C = Outer;
  static C* Mut(void* p) { return static_cast<C*>(p); }
  static const C* Read(const void* p) { return static_cast<const C*>(p); }
};
template <class C0>
struct Holder<std::optional<C0>> {
  using C = C0;
  // Writing to a nil container first makes it an empty one, so a resize to 0 turns nil into an
  // empty list that is no longer nil.
  static C* Mut(void* p) {
    auto* o = static_cast<std::optional<C>*>(p);
    if (!o->has_value()) o->emplace();
    return &**o;
  }
  // Returns nullptr for nil instead of creating a container, so that reading leaves the object
  // unchanged; callers must test the result.
  static const C* Read(const void* p) {
    auto* o = static_cast<const std::optional<C>*>(p);
    return o->has_value() ? &**o : nullptr;
  }
};

// Sets the operations that do not depend on the kind. T must be default-constructible and
// assignable from a temporary, since make and set_zero rely on that. The unary plus turns a
// captureless lambda into a plain function pointer.
template <class T>
void FillCommon(Type& t) {
  if constexpr (requires(T & v) { v.shared_from_this(); }) {
    // Only make_shared (or a shared_ptr<T>) lets the object hand out references to itself.
    t.ops.make = +[]() -> std::shared_ptr<void> { return std::make_shared<T>(); };
  } else {
    // One control-block type serves every descriptor: make_shared's, instantiated per type,
    // was most of the code (and compile time) of a file that describes many records.
    t.ops.make = +[]() -> std::shared_ptr<void> {
      // The deleter casts back to T because a void pointer alone would not say which destructor to
      // run.
      return std::shared_ptr<void>(
          static_cast<void*>(new T()), +[](void* p) { delete static_cast<T*>(p); });
    };
  }
  // T{} makes numbers 0 and pointers and optionals nil; a record's default member initialisers
  // apply as well.
  t.ops.set_zero = +[](void* p) { *static_cast<T*>(p) = T{}; };
  if constexpr (HasTextForm<T>) {
    t.ops.marshal_text = +[](const void* p) { return static_cast<const T*>(p)->MarshalText(); };
    t.ops.unmarshal_text =
        +[](void* p, std::string_view text) { return static_cast<T*>(p)->UnmarshalText(text); };
  }
  // The null pointer only selects the overload by its type, so PeldorHooks must not read through
  // it.
  if constexpr (HasHooks<T>) t.hooks = PeldorHooks(static_cast<const T*>(nullptr));
}

// Outer is either the container C or a std::optional around it. Going through Holder lets one set
// of operations serve both.
template <class Outer>
void FillContainer(Type& t) {
  using H = Holder<Outer>;
  using C = typename H::C;
  if constexpr (kIsSpec<C, std::vector>) {
    using E = typename C::value_type;
    // std::vector<bool> packs its elements into bits, so the index operation could not return the
    // address of one.
    static_assert(!std::is_same_v<E, bool>, "use std::vector<std::uint8_t> or a record, not bool");
    t.kind = Kind::kSlice;
    // This may lead back to a descriptor that is still being filled, as for a record holding a
    // vector of itself. Store the pointer here but do not read through it during the fill.
    t.elem = TypeOf<E>();
    t.ops.len = +[](const void* p) -> size_t {
      const C* c = H::Read(p);
      return c ? c->size() : 0;
    };
    // There is no bounds check: i must be below the length. The address is good until a resize
    // moves the elements.
    t.ops.index = +[](void* p, size_t i) -> void* { return &(*H::Mut(p))[i]; };
    t.ops.resize = +[](void* p, size_t n) { H::Mut(p)->resize(n); };
  } else {
    t.kind = Kind::kMap;
    using K = typename C::key_type;
    t.key = TypeOf<K>();
    if constexpr (kIsSpec<C, std::map>) {
      using V = typename C::mapped_type;
      t.elem = TypeOf<V>();
      t.ops.for_each = +[](const void* p, const std::function<void(const void*, const void*)>& fn) {
        if (const C* c = H::Read(p)) {
          for (const auto& [k, v] : *c) fn(&k, &v);
        }
      };
      // An existing key keeps its value, and a missing one gets a default-constructed value that
      // the caller fills through the returned address. Inserting "a" twice leaves one entry and
      // gives the same address both times.
      t.ops.insert =
          +[](void* p, const void* k) -> void* { return &(*H::Mut(p))[*static_cast<const K*>(k)]; };
    } else {
      // A set is described as a map whose values are Empty, the counterpart of Go's
      // map[K]struct{}.
      t.elem = TypeOf<Empty>();
      t.ops.for_each = +[](const void* p, const std::function<void(const void*, const void*)>& fn) {
        static const Empty kNone;
        if (const C* c = H::Read(p)) {
          for (const auto& k : *c) fn(&k, &kNone);
        }
      };
      t.ops.insert = +[](void* p, const void* k) -> void* {
        // A set stores no value whose address could be returned, so inserts share this object;
        // being static, it outlives the call.
        static Empty sink;
        H::Mut(p)->insert(*static_cast<const K*>(k));
        return &sink;
      };
    }
    t.ops.len = +[](const void* p) -> size_t {
      const C* c = H::Read(p);
      return c ? c->size() : 0;
    };
    t.ops.clear = +[](void* p) { H::Mut(p)->clear(); };
  }
  // The types differ only when Outer is a std::optional. A bare container gets no nil operations,
  // because it cannot tell nil from empty.
  if constexpr (!std::is_same_v<Outer, C>) {
    t.nilable = true;
    t.ops.is_nil = +[](const void* p) { return !static_cast<const Outer*>(p)->has_value(); };
    t.ops.set_nil = +[](void* p) { static_cast<Outer*>(p)->reset(); };
  }
}

// P is a std::optional, shared_ptr or unique_ptr around E. All three are described as a Go
// pointer, although an optional keeps its value inline.
template <class P, class E>
void FillPointer(Type& t) {
  t.kind = Kind::kPtr;
  t.elem = TypeOf<E>();
  t.ops.is_nil = +[](const void* p) { return !static_cast<bool>(*static_cast<const P*>(p)); };
  t.ops.set_nil = +[](void* p) { static_cast<P*>(p)->reset(); };
  // Allocates when nil, so even a look at the pointee changes the object. Callers that want to
  // keep a nil must ask is_nil first.
  t.ops.deref = +[](void* p) -> void* {
    P& ptr = *static_cast<P*>(p);
    if (!ptr) {
      if constexpr (kIsSpec<P, std::optional>) {
        ptr.emplace();
      } else if constexpr (kIsSpec<P, std::shared_ptr>) {
        // Through the pointee's descriptor, so no control block is compiled for E here.
        ptr = std::static_pointer_cast<E>(TypeOf<E>()->New());
      } else {
        ptr = std::make_unique<E>();
      }
    }
    return &*ptr;
  };
}

// T selects the accessors, which widen to bool, double, int64_t or uint64_t so that callers need
// one path per family; `kind` supplies the name.
template <class T>
void FillNumber(Type& t, Kind kind) {
  t.kind = kind;
  t.name = std::string(KindName(kind));
  if constexpr (std::is_same_v<T, bool>) {
    t.ops.get_bool = +[](const void* p) { return *static_cast<const bool*>(p); };
    t.ops.set_bool = +[](void* p, bool v) { *static_cast<bool*>(p) = v; };
  } else if constexpr (std::is_floating_point_v<T>) {
    t.ops.get_float = +[](const void* p) { return static_cast<double>(*static_cast<const T*>(p)); };
    t.ops.set_float = +[](void* p, double v) { *static_cast<T*>(p) = static_cast<T>(v); };
  } else if constexpr (std::is_signed_v<T>) {
    t.ops.get_int = +[](const void* p) { return static_cast<int64_t>(*static_cast<const T*>(p)); };
    // Narrowing keeps the low bits: 300 stored into an int8_t becomes 44. Callers have to check
    // the range before they store.
    t.ops.set_int = +[](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
  } else {
    t.ops.get_uint =
        +[](const void* p) { return static_cast<uint64_t>(*static_cast<const T*>(p)); };
    // Wraps in the same way: 256 stored into a uint8_t becomes 0.
    t.ops.set_uint = +[](void* p, uint64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
  }
}

// Describes a handle as an interface without setting an emplace operation. Both dynamic operations
// return null, so Value::Elem on a handle yields a Value that tests false.
template <class H>
void FillHandle(Type& t) {
  using C = typename H::element_type;
  HandleDecl decl = PeldorDescribe(static_cast<const C*>(nullptr));
  t.kind = Kind::kInterface;
  t.name = decl.name;
  t.pkg = decl.pkg;
  t.ops.is_nil = +[](const void* p) { return *static_cast<const H*>(p) == nullptr; };
  t.ops.set_nil = +[](void* p) { static_cast<H*>(p)->reset(); };
  // Codecs see an interface holding nothing they could enter.
  t.ops.dyn_type = +[](const void*) -> const Type* { return nullptr; };
  t.ops.dyn_value = +[](const void*) -> void* { return nullptr; };
}

// Exactly one branch is compiled for each T, and their order matters. Enumerations and interfaces
// come before Described, since their declarations are not the RecordDecl that FillRecord takes.
// Handles come before the general shared_ptr case, which would otherwise describe them as
// pointers.
template <class T>
void Fill(Type& t) {
  FillCommon<T>(t);
  if constexpr (std::is_same_v<T, bool>) {
    FillNumber<T>(t, Kind::kBool);
  } else if constexpr (std::is_same_v<T, Int>) {
    FillNumber<T>(t, Kind::kInt);
  } else if constexpr (std::is_same_v<T, Uint>) {
    FillNumber<T>(t, Kind::kUint);
  } else if constexpr (std::is_same_v<T, Uintptr>) {
    // Uintptr keeps its number in a member, so it needs accessors of its own in place of
    // FillNumber's casts.
    t.kind = Kind::kUintptr;
    t.name = "uintptr";
    t.ops.get_uint = +[](const void* p) { return static_cast<const Uintptr*>(p)->value; };
    t.ops.set_uint = +[](void* p, uint64_t v) { static_cast<Uintptr*>(p)->value = v; };
  } else if constexpr (std::is_same_v<T, std::int8_t>) {
    FillNumber<T>(t, Kind::kInt8);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    FillNumber<T>(t, Kind::kInt16);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    FillNumber<T>(t, Kind::kInt32);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    FillNumber<T>(t, Kind::kInt64);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    FillNumber<T>(t, Kind::kUint8);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    FillNumber<T>(t, Kind::kUint16);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    FillNumber<T>(t, Kind::kUint32);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    FillNumber<T>(t, Kind::kUint64);
  } else if constexpr (std::is_same_v<T, float>) {
    FillNumber<T>(t, Kind::kFloat32);
  } else if constexpr (std::is_same_v<T, double>) {
    FillNumber<T>(t, Kind::kFloat64);
  } else if constexpr (std::is_same_v<T, std::string>) {
    t.kind = Kind::kString;
    t.name = "string";
    // Hands out the string itself, so this one operation serves both reading and writing.
    t.ops.text = +[](void* p) { return static_cast<std::string*>(p); };
  } else if constexpr (std::is_same_v<T, Time>) {
    t.kind = Kind::kStruct;
    t.name = "Time";
    t.pkg = "time";
    // The kind is a struct but no fields are listed, so code that walks records has to test this
    // flag to find the time.
    t.is_time = true;
  } else if constexpr (std::is_same_v<T, Empty>) {
    t.kind = Kind::kStruct;
  } else if constexpr (std::is_base_of_v<TextEnum, T>) {
    static_assert(Described<T>, "declare the enumeration with PELDOR_ENUM");
    EnumDecl decl = PeldorDescribe(static_cast<const T*>(nullptr));
    t.kind = Kind::kString;
    t.name = decl.name;
    t.pkg = decl.pkg;
    // The cast goes through T* first so that the compiler can adjust the address when TextEnum is
    // not at the start of T.
    t.ops.text = +[](void* p) { return &static_cast<TextEnum*>(static_cast<T*>(p))->value; };
  } else if constexpr (std::is_base_of_v<Interface, T>) {
    t.kind = Kind::kInterface;
    if constexpr (Described<T>) {
      InterfaceDecl decl = PeldorDescribe(static_cast<const T*>(nullptr));
      t.name = decl.name;
      t.pkg = decl.pkg;
      t.any = decl.any;
    } else {
      // An interface without a declaration is described as one that accepts any type, and it has
      // no name.
      t.any = true;
    }
    t.ops.dyn_type = +[](const void* p) { return static_cast<const T*>(p)->type(); };
    t.ops.dyn_value = +[](const void* p) { return static_cast<const T*>(p)->value(); };
    // Puts a new object of type `held` into the interface and returns its address for the caller
    // to fill. The raw pointer is taken before the move, which leaves `v` empty.
    t.ops.emplace = +[](void* p, const Type* held) -> void* {
      std::shared_ptr<void> v = held->New();
      void* raw = v.get();
      static_cast<T*>(p)->Set(held, std::move(v));
      return raw;
    };
  } else if constexpr (kIsContainer<T>) {
    FillContainer<T>(t);
  } else if constexpr (kIsSpec<T, std::optional>) {
    using E = typename T::value_type;
    // For example, std::optional<std::vector<double>> becomes a nil-able slice, while
    // std::optional<double> becomes a pointer to a float64.
    if constexpr (kIsContainer<E>) {
      FillContainer<T>(t);
    } else {
      FillPointer<T, E>(t);
    }
  } else if constexpr (kIsHandle<T>) {
    FillHandle<T>(t);
  } else if constexpr (kIsSpec<T, std::shared_ptr> || kIsSpec<T, std::unique_ptr>) {
    FillPointer<T, typename T::element_type>(t);
  } else if constexpr (kIsStdArray<T>) {
    t.kind = Kind::kArray;
    t.len = std::tuple_size_v<T>;
    t.elem = TypeOf<typename T::value_type>();
    // The length is fixed by the type, so there is no resize operation; a decoder must fit its
    // input to this length.
    t.ops.len = +[](const void*) -> size_t { return std::tuple_size_v<T>; };
    t.ops.index = +[](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
  } else if constexpr (Described<T>) {
    // The reference type is passed as a function so that FillRecord can ask for it after the
    // fields. Its descriptor points back to this one, which has already been started, so the cycle
    // ends there.
    FillRecord(t, PeldorDescribe(static_cast<const T*>(nullptr)), &TypeOf<std::shared_ptr<T>>);
  } else {
    static_assert(kAlwaysFalse<T>, "type cannot be described: declare it or use a listed form");
  }
}

template <class T>
void Build() {
  using S = Slot<T>;
  // Fill<T> is passed as a plain function pointer, which keeps the locking and publishing in one
  // function that is not a template.
  BuildOnce(S::ready, S::started, S::storage, &Fill<T>);
}

template <class C, class M>
struct MemberOf;
// Owner may differ from C: for a member inherited from a base, &C::member has the type E Base::*.
template <class C, class E, class Owner>
struct MemberOf<C, E Owner::*> {
  using Type = E;
};

}  // namespace detail

}  // namespace peldor::base::reflect
