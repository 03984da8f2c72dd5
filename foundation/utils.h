// General routines in double precision for the map window, the register forms
// and a few layers and exports: angle texts, bearings, vertex angles, safe
// conversions, padding, the address text of property cards, and the run-time
// error log "Jorb.err". Texts are Windows-1251.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Angles: radians counter-clockwise unless said otherwise; grads turn clockwise.
double gradstorad(double g);
// ‘28°38'52"’ for 0.5.
std::string degreestext(double a);
// ‘100g00c00cc’ for -π/2.
std::string gradstext(double a);
// The surveying bearing of a mathematical angle, written like gradstext.
std::string bearinggradstext(double a);
// [0, 2π); the arc tangent is taken in single precision.
double vectorangledbl(double dx, double dy);
double anglebetweendbl(double dx1, double dy1, double dx2, double dy2);
// The signed angle from (first - vertex) to (second - vertex) in [-π, π],
// counter-clockwise positive. False, angle untouched, when either point is the
// vertex itself.
bool vertexangle(double &angle, double vx, double vy, double x1, double y1, double x2, double y2);
// intersectlines in double precision.
bool intersectlinesdbl(double &x, double &y, double &t, float x1, float y1, float x2, float y2, float x3,
                       float y3, float x4, float y4, double &u);
double distancedbl(float x1, float y1, float x2, float y2);

// Conversions that never fail: the value reached, or the default.
int32_t textint(std::string_view text);
float textsingle(std::string_view text);
double textdouble(std::string_view text);
int32_t strtointor(std::string_view text, int32_t def);
double strtodoubleor(std::string_view text, double def);
float strtosingleor(std::string_view text, float def);

// count modulo 256 copies.
std::string fillchars(int count, char character);
std::string shortpadleft(std::string_view text, int width);
std::string stripright(std::string_view text);
std::string stripleft(std::string_view text);
std::string stripspaces(std::string_view text);
// As nexttoken: runs of separators count as one.
void cuttoken(std::string &line, char separator, std::string &token);
// n modulo 1000.
std::string smallroman(int32_t n);
std::string romandigitsmall(int digit, char one, char five, char ten);
// ‘05.03.2024 г.’.
std::string todaystr();
// ‘place, street № 5 бл.12 вх.A ет.3 ап.7’: empty parts are left out, and from
// the number on so are parts that are "0".
std::string addresstext(std::string_view place, std::string_view streetkind, std::string_view streetname,
                        std::string_view number, std::string_view block, std::string_view entrance,
                        std::string_view floor, std::string_view flat);
// b when equal.
float greater(float a, float b);
float lesser(float a, float b);
int signof(float x);

bool filepresent(const std::string &path);

// The folder of the executable, unless set otherwise (tests run on a copy).
std::filesystem::path programfolder();
void setprogramfolder(const std::filesystem::path &folder);

// ‘216 General Protection fault’; empty for 0; at most 34 characters.
std::string RuntimeErrorText(int code);
// Says prefix, a blank and the code's text, unless code is 0.
void reporterror(int code, std::string_view prefix);
// The log's line of a run-time error: today, a blank and the code's text.
std::string runerrorline(int code);
// The same line for a given date, written into buf without allocating, for
// handlers of fatal signals; returns its length.
std::size_t runerrorline(char *buf, std::size_t size, int code, int year, int month, int day);
// Appends the line to "Jorb.err" in the user's data folder (foundation/files.h),
// creating the file when needed. Never fails loudly: a log that cannot be
// written is skipped.
void appendrunlog(std::string_view line);
// The same for an already resolved path, with plain system calls only.
void appendrunlograw(const char *path, const char *line, std::size_t length);
std::filesystem::path runlogpath();
