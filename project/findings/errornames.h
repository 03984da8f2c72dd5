// The names that error messages take from the national tables of the
// nomenclature module: forest kinds, ownership and territory kinds, land uses.
#pragma once

// Registers the lookups with the error catalogue; they answer empty while the
// module or its table is missing.
void registererrornames();
