// File names of the engine meet the Linux file system here. Engine names are
// Windows-1251 texts that may hold "\" separators and are compared upper-cased;
// the file system is case-sensitive and names its files in UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The engine name as a native path: UTF-8, "/" separators.
std::filesystem::path nativepath(std::string_view name);

// The native path back as an engine name (Windows-1251).
std::string enginepath(const std::filesystem::path &path);

// An existing file or folder whose name matches case-insensitively, folder by
// folder; the name as given (made native) when nothing matches. Every open of
// an existing file goes through here; a new file takes the spelling it is given.
std::filesystem::path findfile(std::string_view name);
std::filesystem::path findpath(const std::filesystem::path &path);
// Files of one folder found as findfile finds each (the folder and the file
// names in engine text), in one reading of the folder; a name that matches
// nothing comes back as given, inside the folder found.
std::vector<std::filesystem::path> findfiles(std::string_view folder, const std::vector<std::string> &names);

// The reason of a system error number, in Bulgarian (Windows-1251), for the
// messages that name a file the system refused.
std::string errnotext(int code);

// Writes a whole file so that a failure never leaves half of it: a temporary
// file beside the target, then a rename over it. False with a reason in error
// (errnotext's).
bool writefileatomic(const std::filesystem::path &path, std::string_view bytes, std::string &error);

// The user's own folders, for what the program keeps between runs: the program
// folder may be read-only (an installed program) and is shared by every user of
// the machine. Settings go under $XDG_CONFIG_HOME (default ~/.config), data
// under $XDG_DATA_HOME (default ~/.local/share), each in a folder "kvellorn".
enum class tuserfolder { config, data };
std::filesystem::path userfolder(tuserfolder kind);
// The user's file of that name, its folder made when missing (a folder that
// cannot be made shows when the file is written).
std::filesystem::path userfile(tuserfolder kind, std::string_view name);
// The file to read: the user's own copy, else the program folder's copy (any
// letter case), which is the default until the user's is written.
std::filesystem::path userorprogramfile(tuserfolder kind, std::string_view name);
