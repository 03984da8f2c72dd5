// A table printer: columns over a row source printed as a ruled table from
// the builder's cursor down, with a heading row (repeated after every page
// break), a row set-up event that may change the cell texts, group total
// lines, and footer lines with the column totals.
#pragma once

#include "platform/report/builder.h"
#include "platform/report/rowsource.h"

#include <functional>
#include <string>
#include <vector>

namespace report
{

struct Column {
    Column() = default;
    Column(std::string field_, double width_, std::string heading_ = {}, Align align_ = Align::left,
           Align headalign_ = Align::center, std::string format_ = {}, bool total_ = false,
           bool wrap_ = false)
        : field(std::move(field_)), width(width_), heading(std::move(heading_)), align(align_),
          headalign(headalign_), format(std::move(format_)), total(total_), wrap(wrap_)
    {
    }

    std::string field;   // the source's field; empty for a column the events fill
    double width = 20;   // mm
    std::string heading; // may hold line breaks; wraps inside the column
    Align align = Align::left;
    Align headalign = Align::center;
    std::string format; // printf format of a number ("%10.1f"); empty: the field's text
    bool total = false; // sums the field over the printed rows
    bool wrap = false;  // the cell's text wraps instead of being cut
    // A rule along the column's left edge; without it the cell joins the
    // one before (the table's own left edge is always ruled).
    bool leftrule = true;
};

// The texts of one printed line, one per column, which the events may change.
struct Cells {
    std::vector<std::string> texts;
    int line = 0;               // footer line number, from 0
    std::string group;          // group lines: the group's value
    std::vector<double> totals; // the column totals of the line (rows or group)
};

class TablePrinter
{
  public:
    double left = 20; // mm from the paper's left edge
    std::vector<Column> columns;
    Font font;
    bool headings = true;
    double headingshading = 20; // per cent
    double footershading = 10;
    int footerlines = 1; // 0: no footer
    // Rows with another value of this field start another group; each group
    // ends with a line of its totals.
    std::string groupfield;

    // Rows it refuses are neither printed nor counted in the totals.
    std::function<bool(const RowSource &)> accept;
    // Row set-up: the cells hold the columns' texts of the current row.
    std::function<void(Cells &, const RowSource &)> onrow;
    // Footer set-up: the cells hold the totals as text (empty for a column
    // without total) and the number of the footer line.
    std::function<void(Cells &)> onfooter;
    // Group line set-up: the cells hold the group's totals, the first cell
    // the group's value.
    std::function<void(Cells &)> ongroup;

    // Prints the table at the builder's cursor; afterwards the cursor is on
    // the line below the table. Returns the number of rows printed.
    int print(Builder &builder, RowSource &rows);

    // The totals of the last print, per column (0 for a column without).
    const std::vector<double> &totals() const { return totals_; }
    // The text of a number by the column's format ("%g" without one).
    std::string numbertext(size_t column, double value) const;

  private:
    void printline(Builder &builder, const Cells &cells, Align (*align)(const Column &), double shading);
    void printheadings(Builder &builder);
    std::vector<double> totals_;
};

} // namespace report
