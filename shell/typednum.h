// Numbers as the user types them into the fields of the dialogs: blanks
// around, "." or "," before the decimals. A text that is no number is refused
// with the system's words, never taken as 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// False, value untouched, for a text that is not a finite number.
bool typeddouble(std::string_view text, double &value);
// As typeddouble, and within the range a single holds.
bool typedsingle(std::string_view text, float &value);
// A whole number of 32 bits and nothing else.
bool typedinteger(std::string_view text, int32_t &value);
// "'text' не е правилно число." (with "цяло" for a whole number).
std::string notanumber(std::string_view text, bool integer = false);

// The scale denominator as its edits show it, without decimals.
std::string scaletext(float scale);
// The typed scale, or the message that refuses it: no number, not above 0,
// beyond the largest scale the program keeps.
std::string typedscale(std::string_view text, float &scale);
