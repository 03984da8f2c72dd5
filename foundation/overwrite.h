// The question asked before a file is replaced.
#pragma once

#include <string>

// When the file exists (its name found as the file system spells it),
// "Желаете ли да презапиша файла " and the name, Yes and No. True when there
// is no such file or the answer is Yes.
bool overwriteallowed(const std::string &path);
