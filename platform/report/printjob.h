// What a print run of a finished report asks of the printer: the pages (all,
// a range, or a selection such as "1-3,7"), copies, collation and duplex.
// The output set-up fills it; the preview prints by it.
#pragma once

#include <string>
#include <vector>

namespace report
{

struct PrintJob {
    enum class Duplex { simplex, vertical, horizontal };
    int firstpage = 1;
    int lastpage = 9999;
    std::string selection; // page numbers and ranges separated by commas; wins when set
    int copies = 1;
    bool collate = false;
    Duplex duplex = Duplex::simplex;

    // The pages to print, as indexes from 0 into a document of the given
    // page count, in the order asked; numbers outside the document are left out.
    std::vector<size_t> pages(size_t count) const;
};

} // namespace report
