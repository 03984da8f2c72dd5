// The forestry exchange file: how its lines split into keys and fields, its
// quoted texts, its angles, the point-sign codes and the field definitions
// every table is expected to carry in each version of the format.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

// Table kinds of the exchange file, as findings carry them.
enum : int32_t {
    tkimoti = 1,
    tksections = 2,
    tkpodotdeli = 3,
    tkpodotdeli1 = 4,
    tkwoodtype = 5,
    tkcomposite = 6,
    tkcontrol = 7,
    tkhrajon = 8,
    tkhuntings = 9,
};

// The table kind of a TABLE block's name; 0 for a table of no kind.
int32_t tablekindof(std::string_view name);

// Versions as the reader counts them; 100 stands for a file without VERSION.
enum : int32_t {
    zemversion100 = 100,
    zemversion210 = 210,
    zemversion211 = 211,
    zemversion212 = 212,
};

// One expected field definition.
struct tmyfield {
    std::string_view name;
    char type = 'S';
    int32_t width = 0;
    int32_t decimals = 0;
    std::string_view description; // Windows-1251; may be empty
    // The fifth column the writer puts on the F line; negative for none.
    int32_t fifth = -1;
};

// The expected definitions of a table kind for a version (100, 210, 211, 212);
// empty for a kind without definitions. PODOTDELI1 has 62, 67 or 69 entries.
std::span<const tmyfield> expectedfields(int32_t kind, int32_t version);

// Makes the version the one whose PODOTDELI1 names ExchangeFieldName gives
// (fields 66 and 67 differ between 2.11 and 2.12). Every reading calls it.
void prepareexchangefields(int32_t version);

// The description of field nom (1-based) of the table kind, else its name,
// padded to 12 characters; 12 blanks for an unknown kind or number. PODOTDELI1
// always answers for all 69 fields, as last prepared.
std::string ExchangeFieldName(int32_t kind, int32_t nom);

// The map sign number of a P record's code, or -1 outside 1..28.
int32_t pointsignnumber(int32_t code);

// The contour's sub-compartment name until a PODOTDELI row describes it.
inline constexpr std::string_view notdescribed = "\x01";

// The identifier of the outline of the whole forestry enterprise.
inline constexpr int64_t enterpriseoutline = 999000000;

// Removes the leading blanks of a line outside TABLE blocks.
void stripleading(std::string &line);

// Takes the key (or the next field) off the line: the text before the first
// blank; that text, the blank and the blanks after it leave the line. A
// missing field is empty.
std::string takefield(std::string &line);

// Takes the next value of a D row: the text before the first comma; it, the
// comma and the blanks after it leave the row. Without a comma the whole rest
// is the value.
std::string takevalue(std::string &row);

// A quoted text field as stored: trimmed, the quotes removed, and every
// backslash with the character after it turned into one double quote. An
// unquoted value keeps one leading blank.
std::string readquoted(std::string_view field);
// The writer's form: quotes around, every inner double quote after a
// backslash, line breaks as blanks.
std::string writequoted(std::string_view text);

// Bearing in grads (0 north, clockwise) to the map's angle in radians
// (counter-clockwise from the x axis), and back.
double bearingtoangle(double bearing);
double angletobearing(double angle);

// The text forms a file may arrive in; the format's own is MIK (or plain
// ASCII) in lines that end with CR LF (or LF).
enum class tzemtextform { own, utf8, utf16, cronly };

// What the whole of the bytes are: UTF-16 (a byte-order mark, or NUL bytes,
// which no text of the format holds), UTF-8 (a byte-order mark, or valid
// UTF-8 with at least one multi-byte sequence: Cyrillic in MIK breaks UTF-8's
// rules within a few letters), lines ended by CR alone (the first line ends
// so), else own.
tzemtextform zemtextform(std::istream &in);
