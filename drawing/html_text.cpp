/*
 * Turns text and numbers into strings for display and supplies the fixed opening and closing of an
 * HTML page. The functions keep no state between calls, so the only order that matters is in the
 * page: pageHead, then the body content, then pageTail. Of the formatters only escapeHtml produces
 * markup-ready text from arbitrary input; pageHead runs its title through it, while the others
 * return plain text that the caller has to escape where it can hold special characters.
 */
#include "drawing/html_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Works byte by byte, which leaves UTF-8 intact because the bytes of a multi-byte character never
// equal one of these five ASCII characters. Both quote kinds are replaced, so the result also fits
// inside a quoted attribute. Escape a text once only: a second pass turns "&lt;" into "&amp;lt;".
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string groupedCount(WideCount count) {
  std::string digits;
  // Testing after the first digit makes a count of zero give "0" and not an empty string.
  do {
    digits += static_cast<char>('0' + static_cast<int>(count % 10));
    count /= 10;
  } while (count > 0);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The digits run from the lowest up, so groups of three are counted from the right end of the
    // number: 1234567 is held as "7654321", becomes "765,432,1" and is reversed to "1,234,567".
    if (i > 0 && i % 3 == 0) out += ',';
    out += digits[i];
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string percentOf(WideCount part, WideCount whole) {
  // Also keeps a zero whole out of the division below.
  if (part == 0 || whole == 0) return "0%";
  // Converted before multiplying, so that the factor of 100 can't overflow the integer type.
  const long double share = static_cast<long double>(part) * 100.0L / static_cast<long double>(whole);
  // Smaller shares would print as "0.00%" and look like none at all: 1 of 30000 is 0.0033 and
  // gives "<0.01%", while 1 of 15000 is 0.0067 and rounds to "0.01%". The '<' is raw, so this text
  // needs escapeHtml before it goes into markup.
  if (share < 0.005L) return "<0.01%";
  char text[32];
  std::snprintf(text, sizeof text, "%.2Lf%%", share);
  return text;
}

// Keeps six significant digits and drops trailing zeros: 0.50 gives "0.5" and 1234567 gives
// "1.23457e+06".
std::string shortDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

uint64_t roundedCount(double value) {
  // Written as a negation so that NaN, which fails every comparison, gives 0 along with zero and
  // negative values.
  if (!(value > 0)) return 0;
  // The cap is 2^64 - 2048, the largest double below 2^64; converting a larger one, or infinity,
  // to uint64_t is undefined. Halves round away from zero, so 2.5 gives 3.
  return static_cast<uint64_t>(std::min(std::round(value), 18446744073709549568.0));
}

std::string fixedDecimals(double value, int decimals) {
  // A large value writes hundreds of digits before the point.
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  // The first snprintf only measures. The extra byte is for the terminator that the second call
  // writes and pop_back removes; a failed measurement (negative length) ends as an empty string.
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.pop_back();
  return text;
}

std::string printableExcerpt(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char c : text.substr(0, limit)) out += (c >= ' ' && c <= '~') ? c : '?';
  if (text.size() > limit) out += "...";
  return out;
}

namespace {

// Colours as custom properties, swapped by the colour scheme; drawings and
// charts paint with currentColor or these, never with fixed colours.
constexpr const char* kStyleSheet =
    ":root{color-scheme:light dark;--fg:#1f2328;--bg:#ffffff;--muted:#59636e;--rule:#d1d9e0;"
    "--bar:#0969da;--over:#cf222e;--under:#0969da;--weak:#afb8c1;"
    "--s1:#0969da;--s2:#cf222e;--s3:#1a7f37;--s4:#8250df;--s5:#bc4c00;--s6:#bf3989;--s7:#1b7c83;--s8:#6e7781}"
    "@media (prefers-color-scheme:dark){:root{--fg:#e6edf3;--bg:#0d1117;--muted:#9198a1;"
    "--rule:#3d444d;--bar:#4493f8;--over:#ff7b72;--under:#79c0ff;--weak:#4d555e;"
    "--s1:#4493f8;--s2:#ff7b72;--s3:#3fb950;--s4:#ab7df8;--s5:#f0883e;--s6:#f778ba;--s7:#39c5cf;--s8:#9198a1}}"
    "body{margin:0 auto;max-width:64rem;padding:1.5rem;color:var(--fg);background:var(--bg);"
    "font:15px/1.5 system-ui,-apple-system,'Segoe UI',sans-serif}"
    "h1{font-size:1.6rem;margin:0 0 .25rem}"
    "h2{font-size:1.2rem;margin:2rem 0 .6rem;padding-bottom:.2rem;border-bottom:1px solid var(--rule)}"
    "h3{font-size:1rem;margin:1.2rem 0 .4rem}"
    "p{margin:.3rem 0}.muted,figcaption,footer{color:var(--muted)}"
    "footer{margin-top:2.5rem;font-size:.85rem}"
    "code{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace}"
    "table{border-collapse:collapse;font-variant-numeric:tabular-nums}"
    "th,td{padding:.3rem .75rem;border-bottom:1px solid var(--rule);text-align:right;vertical-align:middle}"
    "th{font-weight:600}th.text,td.text{text-align:left}tr.total td{font-weight:600}"
    "td.drawing{text-align:left;padding:.2rem .75rem}"
    "dl.run{display:grid;grid-template-columns:max-content auto;gap:.15rem 1.2rem;margin:0}"
    "dl.run dt{color:var(--muted)}dl.run dd{margin:0}"
    "figure{margin:.5rem 0 1rem}svg.chart{max-width:100%;height:auto;"
    "font:12px ui-monospace,SFMono-Regular,Menlo,Consolas,monospace}"
    "svg.chart text{fill:var(--fg)}svg.chart .axis text,svg.chart .note{fill:var(--muted)}"
    "svg.chart .grid{stroke:var(--rule);stroke-width:1}svg.chart .guide{stroke:var(--muted);"
    "stroke-width:1;stroke-dasharray:4 3}svg.chart .zero{stroke:var(--fg);stroke-width:1}"
    "svg.chart .group{font-weight:700;font-family:system-ui,sans-serif}"
    "svg.chart .bar{fill:var(--bar)}svg.chart .z-bar{fill:var(--weak)}"
    "svg.chart .error-bar{stroke:var(--fg);stroke-width:1.5}p.estimates{font-weight:600}"
    "svg.chart .z-bar.stands-out.over{fill:var(--over)}svg.chart .z-bar.stands-out.under{fill:var(--under)}"
    "svg.chart text.stands-out,td.stands-out{font-weight:700}"
    "svg.chart text.stands-out.over,td.stands-out.over{fill:var(--over);color:var(--over)}"
    "svg.chart text.stands-out.under,td.stands-out.under{fill:var(--under);color:var(--under)}"
    "div.drawings{display:flex;flex-wrap:wrap;gap:.75rem 1.25rem;align-items:flex-end}"
    "div.drawings figure{margin:0;text-align:center}"
    "div.drawings figcaption{font-family:ui-monospace,monospace;font-size:.8rem;color:var(--fg)}"
    // One colour per line of the timeline charts, shared by the legend.
    ".s1{--c:var(--s1)}.s2{--c:var(--s2)}.s3{--c:var(--s3)}.s4{--c:var(--s4)}"
    ".s5{--c:var(--s5)}.s6{--c:var(--s6)}.s7{--c:var(--s7)}.s8{--c:var(--s8)}"
    "svg.chart .series{fill:none;stroke:var(--c);stroke-width:1.75;stroke-linejoin:round}"
    "svg.chart .point{fill:var(--c)}"
    "div.legend{display:flex;flex-wrap:wrap;gap:.5rem 1.5rem;align-items:center;margin:.6rem 0}"
    "div.legend figure{margin:0;display:flex;align-items:center;gap:.4rem}"
    "div.legend .swatch{display:inline-block;width:1.4rem;height:.25rem;border-radius:.125rem;background:var(--c)}"
    "div.legend figcaption{color:var(--fg);font-size:.85rem}";

}  // namespace

// Leaves the body element open for the caller's content. The title is escaped here, so pass it
// raw.
std::string pageHead(std::string_view title) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>";
  head += escapeHtml(title);
  head += "</title>\n<style>";
  head += kStyleSheet;
  head += "</style>\n</head>\n<body>\n";
  return head;
}

// Closes the body and html elements that pageHead opened.
std::string pageTail() { return "</body>\n</html>\n"; }
