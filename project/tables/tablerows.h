// What the table objects share when they read columns of the current row,
// write rows and run statements on their own file.
#pragma once

#include "platform/db/dbf.h"

#include <cstdint>
#include <optional>
#include <string>

class tdbfile;

// Text columns come back without trailing blanks; a key padded to its column
// width is its normal form again.
std::string keytext(const db::Table &t, int field);

int32_t int32of(const db::Table &t, int field);

// The table's file as statements name it.
std::string sqltable(const tdbfile &table);

// Puts the found current row in edit state, else appends one; answers found.
bool editorappend(db::Table &t, bool found);

// One row write: write() brings the row into edit or insert state and sets
// its values, then the row is posted. An engine error cancels the row, since
// a row left in edit state would be posted by the next search, and comes back
// as its text for the caller to show.
template <typename Write> std::optional<std::string> postrow(db::Table &t, Write &&write)
{
    try {
        write();
        t.post();
        return std::nullopt;
    } catch (const db::Error &e) {
        if (t.state() != db::Table::State::browse)
            t.cancel();
        return std::string(e.what());
    }
}
