// Text helpers for log records: counting and cutting by Unicode scalar values,
// quoting a text the way debug output shows a string, and the form in which a
// page's address is logged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory::log {

// Number of Unicode scalar values in UTF-8 text (each invalid byte counts as one).
std::size_t char_count(std::string_view text);
// The first `n` scalar values of `text` (the whole text when it is shorter); never cuts one in two.
std::string_view first_chars(std::string_view text, std::size_t n);
// `text` between double quotes; `"` and `\` get a backslash; newline, carriage
// return, tab and NUL become \n, \r, \t, \0; other characters that are not
// printable or that extend the character before them become \u{hex}.
std::string debug_quote(std::string_view text);

// Longest address form the log keeps, in scalar values.
inline constexpr std::size_t kMaxLoggedAddressChars = 256;

// A page's address as the log shows it: its origin and path, without user name,
// password, query or fragment (a form sent by GET carries its answers in the
// query); cut to kMaxLoggedAddressChars with "… (N chars)" naming the whole
// address's length. A `data:` or `blob:` address, whose text is its content,
// shows as its scheme and length only: "data: (N chars)".
std::string address_for_log(std::string_view url);

}  // namespace quillory::log
