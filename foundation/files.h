// File names of the engine meet the Linux file system here. Engine names are
// Windows-1251 texts that may hold "\" separators and are compared upper-cased;
// the file system is case-sensitive and names its files in UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The engine name as a native path: UTF-8, "/" separators.
std::filesystem::path nativepath(std::string_view name);

// The native path back as an engine name (Windows-1251).
std::string enginepath(const std::filesystem::path &path);

// An existing file or folder whose name matches case-insensitively, folder by
// folder; the name as given (made native) when nothing matches. Every open of
// an existing file goes through here; a new file takes the spelling it is given.
std::filesystem::path findfile(std::string_view name);
std::filesystem::path findpath(const std::filesystem::path &path);

// Writes a whole file so that a failure never leaves half of it: a temporary
// file beside the target, then a rename over it. False with a reason in error.
bool writefileatomic(const std::filesystem::path &path, std::string_view bytes, std::string &error);
