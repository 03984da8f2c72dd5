// The high-conservation-value check: sub-compartments whose designation or
// terrain calls for a high conservation value must carry it among their
// designation codes (201-206 stand for the values 1-6).
#pragma once

class Terrdbfile;
class tafile;
class tcheckprogress;
struct tpodrec;

// Finding 233 per missing value, once per sub-compartment.
void checkhcv(tafile &map, tcheckprogress *progress, Terrdbfile &errors);
// The two rules for one row: value 1 for designations 2, 3, 4, 6, 9 and 80,
// value 4 for kind 6 or a slope above 30 degrees. Sets the row's flags.
void checkhcvpod(tpodrec &row, Terrdbfile &errors);
// Makes checkhcv part of the always-run checks.
void registerhcvcheck();
