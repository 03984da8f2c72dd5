// Selection of a map file's elements and the edits of many elements at once.
// Every edit that changes the map records one undo group, so that one undo
// reverts it: an operation given a group fills that group; given none it makes
// its own and adds it to the map's undo history. Nothing to do, no group.
#pragma once

#include <cstdint>

class tafile;
class tline;
class tundogroup;

// Lines, signs, texts and contours count; fraction labels and compartment entries do not.
bool anyselected(const tafile &map);
// Lines, signs, texts, compartment entries and contours; fraction labels keep theirs.
void selectall(tafile &map);
void clearselection(tafile &map);
// Lines, signs, texts, fraction labels and contours; compartment entries keep theirs.
void invertselection(tafile &map);

// Re-types every line of type from.
void changelinetype(tafile &map, uint8_t from, uint8_t to, tundogroup *group = nullptr);
// Deletes the lines of the type that no contour uses.
void deletelinesoftype(tafile &map, uint8_t type, tundogroup *group = nullptr);
void deletetextsofstyle(tafile &map, uint8_t type, tundogroup *group = nullptr);
void deletesignsoftype(tafile &map, int32_t number, tundogroup *group = nullptr);
void changetextstyle(tafile &map, uint8_t from, uint8_t to, tundogroup *group = nullptr);
// A sign that a sign of number to already occupies (within 0.5) keeps its number.
void changesigntype(tafile &map, int32_t from, int32_t to, tundogroup *group = nullptr);

// Deletes the selection extended to the contents of the selected contours;
// lines that a contour still uses are only deselected.
void deleteselected(tafile &map);

// Ticks along the line, alternating the first and the second height and angle
// (degrees, the segment direction turned clockwise); distances and heights in
// map units. group receives the undo group of the new lines, or null when no
// tick was made.
void makeridge(tafile &map, const tline &line, float firstdistance, float seconddistance, float firstheight,
               float secondheight, float firstangle, float secondangle, uint8_t linetype, tundogroup *&group);
