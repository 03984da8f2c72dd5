// The number sign of the register's texts.
#pragma once

#include <algorithm>
#include <string>

// The text with every "#" replaced by "№" (byte 185 of Windows-1251).
inline std::string hashtonumero(std::string text)
{
    std::replace(text.begin(), text.end(), '#', '\xB9');
    return text;
}
