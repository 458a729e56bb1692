/*
 * Escapes text in one pass that copies unchanged runs whole and inserts a replacement only where a
 * character needs one. The form for a writer first collects the escaped text in a string, then
 * hands it over in a single call and returns that call's error. CDATA text is not escaped at all;
 * only its terminator is split across two sections.
 */
#include "torvane/dal25/xml/escape.h"

#include "base/gofmt/quote.h"
#include "torvane/dal25/xml/chars.h"

namespace peldor::torvane::dal25::xml {

void escapeText(std::string& out, std::string_view s, bool escape_newline) {
  std::size_t last = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::string_view esc;
    std::size_t width = 1;
    switch (c) {
      case '"':
        esc = "&#34;";
        break;
      case '\'':
        esc = "&#39;";
        break;
      case '&':
        esc = "&amp;";
        break;
      case '<':
        esc = "&lt;";
        break;
      case '>':
        esc = "&gt;";
        break;
      case '\t':
        esc = "&#x9;";
        break;
      case '\n':
        if (escape_newline) esc = "&#xA;";
        break;
      case '\r':
        esc = "&#xD;";
        break;
      default:
        if (c < 0x20) {
          esc = "\uFFFD";
        } else if (c >= 0x80) {
          auto [r, w] = base::gofmt::DecodeRune(s.substr(i));
          width = static_cast<std::size_t>(w);
          // A U+FFFD properly encoded in the input has width 3 and passes through; width 1 marks a
          // byte that did not decode.
          if (!isInCharacterRange(r) || (r == 0xFFFD && w == 1)) esc = "\uFFFD";
        }
    }
    if (!esc.empty()) {
      out.append(s.substr(last, i - last));
      out.append(esc);
      last = i + width;
    }
    i += width;
  }
  out.append(s.substr(last));
}

base::Error EscapeText(base::io::Writer& w, std::string_view s) {
  std::string out;
  escapeText(out, s, true);
  return w.Write(out);
}

void emitCDATA(std::string& out, std::string_view s) {
  if (s.empty()) return;
  out.append("<![CDATA[");
  for (;;) {
    // For "a]]>b" the output is "<![CDATA[a]]]]><![CDATA[>b]]>": the brackets end one section and
    // the ">" starts the next.
    std::size_t end = s.find("]]>");
    if (end == std::string_view::npos) break;
    out.append(s.substr(0, end));
    out.append("]]]]><![CDATA[>");
    s.remove_prefix(end + 3);
  }
  out.append(s);
  out.append("]]>");
}

}  // namespace peldor::torvane::dal25::xml
