// The 1ГТ balance test: the balance as the project computes it against the
// one read from the spreadsheet, forest group by forest group.
#pragma once

class Terrdbfile;
class tafile;
class tcheckprogress;

// Finding 167 for every column of table 1 or 2 that differs from table 3 or
// 4 of the same forest group; a message when no spreadsheet has been read.
void check1gt(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
