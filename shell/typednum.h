// Numbers as the user types them into the fields of the dialogs: blanks
// around, "." or "," before the decimals. A text that is no number is refused
// with the system's words, never taken as 0.
#pragma once

#include <string>
#include <string_view>

// False, value untouched, for a text that is not a finite number.
bool typeddouble(std::string_view text, double &value);
// As typeddouble, and within the range a single holds.
bool typedsingle(std::string_view text, float &value);
// "'text' не е правилно число."
std::string notanumber(std::string_view text);
