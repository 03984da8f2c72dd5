// The one boundary between engine texts (Windows-1251 bytes) and Qt's Unicode.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString fromwin(std::string_view text);
// Characters that Windows-1251 lacks become '?'.
std::string towin(const QString &text);
