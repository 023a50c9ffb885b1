#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text pieces shared by the HTML pages: escaping, number formats and the page
// frame with its style sheet. Pages are written as well-formed XML (every
// element closed, every attribute quoted), which HTML parsers read as well.

// Sums of counts: a run's counts are 64-bit each, and their sum may pass 2^64.
__extension__ typedef unsigned __int128 WideCount;

// `text` with & < > " ' replaced by entities; safe in element text and in
// quoted attribute values.
std::string escapeHtml(std::string_view text);

// Decimal digits in groups of three separated by commas: 1,234,567.
std::string groupedCount(WideCount count);

// `part` as a percentage of `whole` with two decimals ("43.21%"), "<0.01%"
// for a share too small to show, "0%" for none.
std::string percentOf(WideCount part, WideCount whole);

// `value` with `decimals` digits after the point ("%.*f"), however many digits
// come before it.
std::string fixedDecimals(double value, int decimals);

// `value` as "%g" writes it: 0.01, 0.3, 1e-05.
std::string shortDecimal(double value);

// An estimate rounded to a whole number of graphlets, 0 for none; held within 64 bits.
uint64_t roundedCount(double value);

// `text` for a message: printable ASCII kept, other bytes as '?', cut to
// `limit` characters with "...".
std::string printableExcerpt(std::string_view text, std::size_t limit = 40);

// The start of a self-contained page up to and including <body>: title,
// character set and the style sheet, which follows the viewer's light or dark
// colour scheme.
std::string pageHead(std::string_view title);
// Closes what pageHead opened.
std::string pageTail();
