// Go's fmt.Sprintf, Sprint and Sprintln over a format known only at run time: catalogue texts,
// the dwix framework logger's f-variants and every other Go-style format text go through here
// (fmt stays for the formats written in our own code).
//
// The verbs are Go's: %v %s %d %q %t %f %F %e %E %g %G %x %X %o %b %c %U %T and %%, with the
// flags "+- #0", a width and a precision. Wherever Go prints a mark instead of failing, so does
// this: a directive without an operand prints "%!s(MISSING)", operands left over print
// "%!(EXTRA type=value, ...)", a verb that does not fit its operand prints "%!d(string=hi)", a
// lone "%" at the end prints "%!(NOVERB)". No format text and no operand can crash the process.
//
// Operands are Arg values made implicitly from texts, numbers, booleans, errors and times; an
// Arg only refers to a text it was made from, so it must not outlive that text. Pure functions,
// safe from any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/errors/error.h"
#include "base/gofmt/rfc3339.h"

namespace peldor::base::gofmt {

// One operand with the Go type name that %T and the marks print.
class Arg {
 public:
  enum class Kind { kString, kInt, kUint, kFloat, kBool, kError, kTime, kOther };

  Arg(std::string_view s) : kind_(Kind::kString), type_("string"), view_(s) {}
  Arg(const char* s) : Arg(std::string_view(s)) {}
  Arg(const std::string& s) : Arg(std::string_view(s)) {}
  Arg(bool b) : kind_(Kind::kBool), type_("bool"), bool_(b) {}
  Arg(double f) : kind_(Kind::kFloat), type_("float64"), float_(f) {}
  Arg(float f) : kind_(Kind::kFloat), type_("float32"), float_(f), bits_(32) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Arg(T n) : type_(IntName<T>()) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kInt;
      int_ = n;
    } else {
      kind_ = Kind::kUint;
      uint_ = n;
    }
  }
  // An error prints its text; no error prints "<nil>", as a nil interface does.
  Arg(const Error& err);
  Arg(const ZonedTime& t) : kind_(Kind::kTime), type_("time.Time"), time_(t) {}

  // A value of any other type: its %v text and its Go type name ("[]string", "*url.URL").
  static Arg Value(std::string type_name, std::string text);

  Kind kind() const { return kind_; }
  const std::string& TypeName() const { return type_; }
  bool IsNil() const { return is_nil_; }
  std::string_view Text() const { return kind_ == Kind::kString ? view_ : owned_; }
  int64_t Int() const { return int_; }
  uint64_t Uint() const { return uint_; }
  double Float() const { return float_; }
  int FloatBits() const { return bits_; }
  bool Bool() const { return bool_; }
  const ZonedTime& Time() const { return time_; }

 private:
  Arg() = default;

  // Go's names: std::int64_t is Go's int64, long long (reflect::Int) and int are Go's int.
  template <class T>
  static const char* IntName() {
    if constexpr (std::is_same_v<T, long long> || std::is_same_v<T, int>) return "int";
    if constexpr (std::is_same_v<T, unsigned long long> || std::is_same_v<T, unsigned>) {
      return "uint";
    }
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) == 1) return "int8";
      if constexpr (sizeof(T) == 2) return "int16";
      if constexpr (sizeof(T) == 4) return "int32";
      return "int64";
    } else {
      if constexpr (sizeof(T) == 1) return "uint8";
      if constexpr (sizeof(T) == 2) return "uint16";
      if constexpr (sizeof(T) == 4) return "uint32";
      return "uint64";
    }
  }

  Kind kind_ = Kind::kOther;
  std::string type_;
  std::string_view view_;
  std::string owned_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
  int bits_ = 64;
  bool bool_ = false;
  bool is_nil_ = false;
  ZonedTime time_;
};

// Writes numbers the way one language does (grouping, decimal sign). `number` is a plain decimal
// text: an optional "-", digits, and optionally "." and more digits.
class NumberLocalizer {
 public:
  virtual ~NumberLocalizer() = default;
  virtual std::string Localize(std::string_view number) const = 0;
};

// fmt.Sprintf. With a localizer, the decimal numbers of %d, %v, %f, %F and of %g and %e when
// they have no exponent are written in its language's form (the "#" flag keeps Go's own form).
std::string Sprintf(std::string_view format, std::span<const Arg> args,
                    const NumberLocalizer* localizer = nullptr);
// fmt.Sprint: the operands' %v forms, with a blank between two operands when neither is a text.
std::string Sprint(std::span<const Arg> args);
// fmt.Sprintln without its final line break: the operands' %v forms, always blank-separated.
std::string SprintLine(std::span<const Arg> args);

template <class... A>
requires(std::constructible_from<Arg, const A&>&&...) std::string
    Sprintf(std::string_view format, const A&... args) {
  const std::array<Arg, sizeof...(A)> list{Arg(args)...};
  return Sprintf(format, std::span<const Arg>(list));
}

}  // namespace peldor::base::gofmt
