/*
 * Turns a Go-style format and a list of operands into one string, writing marks into the output
 * instead of failing. Run walks the format, collects a directive's flags, width and precision,
 * then sends the next operand to PrintArg, which picks the routine for its kind. Those routines
 * build the text and pass it to Pad, which applies the width. They share `next_` and `out_`, so
 * operands are taken strictly from left to right, those for "*" included. Sprint and SprintLine
 * need no format and print through Value.
 */
#include "base/gofmt/printf.h"

#include <algorithm>
#include <cctype>

#include "base/gofmt/quote.h"
#include "base/gofmt/strconv.h"
#include "base/utf8/utf8.h"

namespace peldor::base::gofmt {
namespace {

// Go refuses widths and precisions beyond this as "too large".
constexpr int kMaxNumber = 1'000'000;

// One directive's settings. `width` and `prec` count only while their has_ flag is set, which
// keeps "%.0f" apart from "%f".
struct Flags {
  bool plus = false;
  bool minus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  bool has_width = false;
  bool has_prec = false;
  int width = 0;
  int prec = 0;
};

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    // A step of at least one byte keeps the loop moving whatever width the decoder reports.
    s.remove_prefix(std::max<size_t>(utf8::DecodeRune(s).width, 1));
    ++n;
  }
  return n;
}

// Keeps exponent forms such as "1e+06" away from the localizer, and refuses a text that starts or
// ends with the decimal point.
bool IsPlainDecimal(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  bool dot = false;
  for (char c : s) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return s.back() != '.';
}

// Good for one result, since Run and Take move `out_` away. Operands and localizer are only
// referred to, so both must outlive the printer.
class Printer {
 public:
  Printer(std::span<const Arg> args, const NumberLocalizer* localizer)
      : args_(args), localizer_(localizer) {}

  std::string Run(std::string_view format) {
    size_t i = 0;
    const size_t end = format.size();
    while (i < end) {
      const size_t pct = format.find('%', i);
      if (pct == std::string_view::npos) {
        out_.append(format.substr(i));
        break;
      }
      out_.append(format.substr(i, pct - i));
      i = pct + 1;
      Flags f;
      for (; i < end; ++i) {
        const char c = format[i];
        if (c == '#') {
          f.sharp = true;
        } else if (c == '0') {
          // Minus wins over zero in either order: "%-05d" and "%0-5d" both pad with spaces on the
          // right.
          f.zero = !f.minus;
        } else if (c == '+') {
          f.plus = true;
        } else if (c == '-') {
          f.minus = true;
          f.zero = false;
        } else if (c == ' ') {
          f.space = true;
        } else {
          break;
        }
      }
      // The order matters for "*": "%*.*f" takes the width, then the precision, then the value
      // from the operands.
      if (!ReadWidth(format, i, f) || !ReadPrecision(format, i, f)) {
        // Go gives up on the rest of the format after a number it cannot read.
        out_.append("%!(NOVERB)");
        break;
      }
      // Reached by a lone "%" or by "%5" at the end. The break leaves only the loop, so unused
      // operands are still listed below.
      if (i >= end) {
        out_.append("%!(NOVERB)");
        break;
      }
      const utf8::DecodedRune verb = utf8::DecodeRune(format.substr(i));
      i += std::max<size_t>(verb.width, 1);
      if (verb.rune == '%') {
        out_ += '%';
      } else if (next_ >= args_.size()) {
        out_.append("%!");
        utf8::AppendRune(out_, verb.rune);
        out_.append("(MISSING)");
      } else if (verb.rune == 'T') {
        const Arg& a = args_[next_++];
        Pad(a.IsNil() ? "<nil>" : a.TypeName(), f);
      } else {
        PrintArg(args_[next_++], verb.rune, f);
      }
    }
    // Starts at the first operand that nothing took: the format "x" with the operand 1 gives
    // "x%!(EXTRA int=1)".
    if (next_ < args_.size()) {
      out_.append("%!(EXTRA ");
      for (size_t k = next_; k < args_.size(); ++k) {
        if (k > next_) out_.append(", ");
        const Arg& a = args_[k];
        if (a.IsNil()) {
          out_.append("<nil>");
          continue;
        }
        out_.append(a.TypeName());
        out_ += '=';
        PrintArg(a, 'v', Flags{});
      }
      out_ += ')';
    }
    return std::move(out_);
  }

  // The %v form of one operand, as Sprint writes it.
  void Value(const Arg& a) { PrintArg(a, 'v', Flags{}); }
  std::string Take() { return std::move(out_); }

 private:
  // A number in the format, or an operand taken by "*" (a bad operand writes `bad_mark`).
  // False for a number too large to be a width or precision.
  bool ReadNumber(std::string_view format, size_t& i, int& n, bool& present, bool& negative,
                  const char* bad_mark) {
    present = false;
    negative = false;
    if (i < format.size() && format[i] == '*') {
      ++i;
      // A bad or missing operand does not stop the directive, which goes on without the number:
      // "%*d" with no operands gives "%!(BADWIDTH)%!d(MISSING)".
      if (next_ >= args_.size()) {
        out_.append(bad_mark);
        return true;
      }
      const Arg& a = args_[next_++];
      int64_t v = 0;
      if (a.kind() == Arg::Kind::kInt) {
        v = a.Int();
      } else if (a.kind() == Arg::Kind::kUint && a.Uint() <= kMaxNumber) {
        v = static_cast<int64_t>(a.Uint());
      } else {
        out_.append(bad_mark);
        return true;
      }
      // The bound comes before the negation, so -v cannot overflow and the result fits an int.
      if (v < -kMaxNumber || v > kMaxNumber) {
        out_.append(bad_mark);
        return true;
      }
      negative = v < 0;
      n = static_cast<int>(negative ? -v : v);
      present = true;
      return true;
    }
    int64_t v = 0;
    const size_t start = i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      v = v * 10 + (format[i] - '0');
      // Tested at each digit, so v stays small however long the digit run is; 1000000 passes and
      // 1000001 ends the formatting.
      if (v > kMaxNumber) return false;
      ++i;
    }
    present = i > start;
    n = static_cast<int>(v);
    return true;
  }

  bool ReadWidth(std::string_view format, size_t& i, Flags& f) {
    bool negative = false;
    if (!ReadNumber(format, i, f.width, f.has_width, negative, "%!(BADWIDTH)")) return false;
    // A negative "*" width means left alignment at its absolute value: -5 and 42 give "42" and
    // three spaces. The zero flag is cleared here because the flag loop has already ended.
    if (negative) {
      f.minus = true;
      f.zero = false;
    }
    return true;
  }

  bool ReadPrecision(std::string_view format, size_t& i, Flags& f) {
    if (i >= format.size() || format[i] != '.') return true;
    ++i;
    bool negative = false;
    if (!ReadNumber(format, i, f.prec, f.has_prec, negative, "%!(BADPREC)")) return false;
    // A negative "*" precision counts as none given, so the verb's default applies.
    if (negative) {
      f.has_prec = false;
      f.prec = 0;
    } else if (!f.has_prec) {
      f.has_prec = true;  // "%.f" means precision 0
      f.prec = 0;
    }
    return true;
  }

  // Width counts runes, not bytes, so accented text gets its full padding. With `zeros`, "-3.5" at
  // width 7 becomes "-0003.5".
  void Pad(std::string_view s, const Flags& f, bool zeros = false) {
    const size_t n = RuneCount(s);
    const size_t width = f.has_width ? static_cast<size_t>(f.width) : 0;
    if (n >= width) {
      out_.append(s);
      return;
    }
    const size_t fill = width - n;
    if (f.minus) {
      out_.append(s);
      out_.append(fill, ' ');
    } else if (zeros) {
      // Zeros go between the sign and the digits.
      size_t sign = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
      out_.append(s.substr(0, sign));
      out_.append(fill, '0');
      out_.append(s.substr(sign));
    } else {
      out_.append(fill, ' ');
      out_.append(s);
    }
  }

  void BadVerb(const Arg& a, char32_t verb) {
    out_.append("%!");
    utf8::AppendRune(out_, verb);
    out_ += '(';
    if (a.IsNil()) {
      out_.append("<nil>");
    } else {
      out_.append(a.TypeName());
      out_ += '=';
      // Recursion ends here, since the routine of each kind accepts 'v'.
      PrintArg(a, 'v', Flags{});
    }
    out_ += ')';
  }

  void Localize(std::string& number) const {
    if (localizer_ != nullptr && IsPlainDecimal(number)) number = localizer_->Localize(number);
  }

  void PrintArg(const Arg& a, char32_t verb, const Flags& f) {
    // Must come before the switch: an operand made from no error has kind kError but holds no
    // text.
    if (a.IsNil()) {
      if (verb == 'v' || verb == 's') {
        Pad("<nil>", f);
      } else {
        BadVerb(a, verb);
      }
      return;
    }
    switch (a.kind()) {
      case Arg::Kind::kBool:
        if (verb == 't' || verb == 'v') {
          Pad(FormatBool(a.Bool()), f);
        } else {
          BadVerb(a, verb);
        }
        return;
      case Arg::Kind::kInt:
        Integer(a, static_cast<uint64_t>(a.Int()), a.Int() < 0, verb, f);
        return;
      case Arg::Kind::kUint:
        Integer(a, a.Uint(), false, verb, f);
        return;
      case Arg::Kind::kFloat:
        Float(a, verb, f);
        return;
      case Arg::Kind::kString:
        Text(a, a.Text(), verb, f);
        return;
      case Arg::Kind::kTime:
        Text(a, TimeString(a.Time()), verb, f);
        return;
      case Arg::Kind::kError:
      case Arg::Kind::kOther:
        Text(a, a.Text(), verb, f);
        return;
    }
  }

  void Text(const Arg& a, std::string_view s, char32_t verb, const Flags& f) {
    switch (verb) {
      case 'v':
      case 's': {
        // Precision counts runes, so the cut falls between characters: "%.2s" of "héllo" keeps the
        // 3 bytes of "hé".
        if (f.has_prec) {
          size_t cut = 0;
          for (int k = 0; k < f.prec && cut < s.size(); ++k) {
            cut += std::max<size_t>(utf8::DecodeRune(s.substr(cut)).width, 1);
          }
          s = s.substr(0, cut);
        }
        Pad(s, f);
        return;
      }
      case 'q':
        Pad(Quote(s), f);
        return;
      case 'x':
      case 'X': {
        const char* digits = verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string hex;
        // Goes by bytes, not runes. "hi" gives "6869" for "%x", "68 69" for "% x" and "0x68 0x69"
        // for "%# x".
        for (size_t k = 0; k < s.size(); ++k) {
          if (f.space && k > 0) hex += ' ';
          if (f.sharp && (k == 0 || f.space)) hex += verb == 'x' ? "0x" : "0X";
          const auto b = static_cast<unsigned char>(s[k]);
          hex += digits[b >> 4];
          hex += digits[b & 0xF];
        }
        Pad(hex, f);
        return;
      }
      default:
        BadVerb(a, verb);
    }
  }

  void Integer(const Arg& a, uint64_t bits, bool negative, char32_t verb, const Flags& f) {
    int base = 10;
    switch (verb) {
      case 'v':
      case 'd':
        break;
      case 'b':
        base = 2;
        break;
      case 'o':
      case 'O':
        base = 8;
        break;
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'c': {
        std::string r;
        // A negative number, seen as unsigned bits, is also above 0x10FFFF and so becomes
        // RuneError.
        utf8::AppendRune(r, bits > 0x10FFFF ? utf8::RuneError : static_cast<char32_t>(bits));
        Pad(r, f);
        return;
      }
      case 'q':
        Pad(QuoteRune(bits > 0x10FFFF ? utf8::RuneError : static_cast<char32_t>(bits)), f);
        return;
      case 'U':
        Pad(FormatU(static_cast<char32_t>(bits)), f);
        return;
      default:
        BadVerb(a, verb);
        return;
    }
    // Negating in unsigned arithmetic gives the smallest int64 its magnitude of 2^63 without
    // signed overflow.
    const uint64_t magnitude = negative ? (~bits + 1) : bits;
    std::string digits = FormatUint(magnitude, base);
    if (verb == 'X') {
      for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Precision is a minimum digit count and switches zero filling off: "%08.3d" of 7 gives five
    // spaces and "007".
    if (f.has_prec) {
      if (f.prec == 0 && magnitude == 0) digits.clear();
      if (digits.size() < static_cast<size_t>(f.prec)) {
        digits.insert(0, static_cast<size_t>(f.prec) - digits.size(), '0');
      }
    } else if (f.zero && f.has_width && !f.minus) {
      // Room for the sign is taken off first: "%+06d" of 42 fills to five digits, and the sign
      // then makes "+00042".
      size_t want = static_cast<size_t>(f.width);
      if (negative || f.plus || f.space) want = want > 0 ? want - 1 : 0;
      if (f.sharp && base != 10) want = want > 2 ? want - 2 : 0;
      if (digits.size() < want) digits.insert(0, want - digits.size(), '0');
    }
    // The base test is needed because binary "101" would pass as a plain decimal. Sign and prefix
    // are added afterwards, so the localizer sees digits alone.
    if (base == 10 && !f.sharp) Localize(digits);
    std::string prefix;
    if (f.sharp) {
      if (base == 2) prefix = "0b";
      if (base == 8 && digits.front() != '0') prefix = "0";
      if (base == 16) prefix = verb == 'x' ? "0x" : "0X";
    }
    if (verb == 'O') prefix = "0o";
    std::string sign;
    if (negative) {
      sign = "-";
    } else if (f.plus) {
      sign = "+";
    } else if (f.space) {
      sign = " ";
    }
    Pad(sign + prefix + digits, f);
  }

  void Float(const Arg& a, char32_t verb, const Flags& f) {
    char format = 'g';
    int prec = -1;
    switch (verb) {
      case 'v':
        break;
      case 'g':
      case 'G':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
        format = verb == 'F' ? 'f' : static_cast<char>(verb);
        if (verb != 'g' && verb != 'G') prec = 6;
        break;
      default:
        BadVerb(a, verb);
        return;
    }
    if (f.has_prec) prec = f.prec;
    // As Go does: the text with a leading sign always, then the sign dropped where not wanted.
    std::string num = FormatFloat(a.Float(), format, prec, a.FloatBits());
    // With a sign ensured in front, the second character tells Inf and NaN from digits.
    if (num.front() != '-' && num.front() != '+') num.insert(0, 1, '+');
    if (f.space && num.front() == '+' && !f.plus) num.front() = ' ';
    // Padded with spaces even under the zero flag: "%06f" of positive infinity gives two spaces
    // and "+Inf". NaN drops the added plus unless a sign or blank was asked for.
    if (num[1] == 'I' || num[1] == 'N') {
      if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
      Pad(num, f);
      return;
    }
    std::string digits = num.substr(1);
    if (!f.sharp) Localize(digits);
    if (f.plus || num.front() != '+') {
      Pad(num.front() + digits, f, f.zero && !f.minus);
      return;
    }
    Pad(digits, f, f.zero && !f.minus);
  }

  std::span<const Arg> args_;
  const NumberLocalizer* localizer_;
  size_t next_ = 0;
  std::string out_;
};

}  // namespace

// The text is copied, so this operand does not refer to the error later. The type name is set even
// for no error, but the printing code tests IsNil first.
Arg::Arg(const Error& err) : kind_(Kind::kError), type_("*errors.errorString") {
  if (err) {
    owned_ = err.Text();
  } else {
    is_nil_ = true;
  }
}

Arg Arg::Value(std::string type_name, std::string text) {
  Arg a;
  a.kind_ = Kind::kOther;
  a.type_ = std::move(type_name);
  a.owned_ = std::move(text);
  return a;
}

std::string Sprintf(std::string_view format, std::span<const Arg> args,
                    const NumberLocalizer* localizer) {
  return Printer(args, localizer).Run(format);
}

// Kind kString alone counts as text here, so errors and times are set apart by blanks like
// numbers. The operands 1, 2, "a", 3 give "1 2a3".
std::string Sprint(std::span<const Arg> args) {
  Printer p(args, nullptr);
  bool prev_string = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool is_string = args[i].kind() == Arg::Kind::kString;
    if (i > 0 && !is_string && !prev_string) p.Value(Arg(" "));
    p.Value(args[i]);
    prev_string = is_string;
  }
  return p.Take();
}

std::string SprintLine(std::span<const Arg> args) {
  Printer p(args, nullptr);
  for (size_t i = 0; i < args.size(); ++i) {
    // Texts are separated too: "a" and "b" give "a b", where Sprint gives "ab".
    if (i > 0) p.Value(Arg(" "));
    p.Value(args[i]);
  }
  return p.Take();
}

}  // namespace peldor::base::gofmt
