// The pages of a print run and the renderers' default extensions.
#include "platform/report/printjob.h"
#include "platform/report/renderers.h"

#include <gtest/gtest.h>

namespace
{

using report::PrintJob;

TEST(PrintJob, PagesOfRangesAndSelections)
{
    struct Case {
        int first, last;
        std::string selection;
        std::vector<size_t> pages;
    };
    // Page numbers count from 1, the results from 0, and all are cut to the five pages there are.
    // A selection keeps its own order, so "4-5,1" gives 3, 4, 0. An open or overlong end means the
    // last page, unreadable parts are passed over, and a blank selection leaves the range in
    // force.
    const std::vector<Case> cases = {
        {1, 9999, "", {0, 1, 2, 3, 4}},
        {2, 3, "", {1, 2}},
        {0, 2, "", {0, 1}},
        {4, 2, "", {}},
        {1, 9999, "1-5", {0, 1, 2, 3, 4}},
        {1, 9999, "2,4", {1, 3}},
        {1, 9999, " 4 - 5 , 1", {3, 4, 0}},
        {1, 9999, "3-", {2, 3, 4}},
        {1, 9999, "0,6,7-9", {}},
        {1, 9999, "4-99999999999999999999", {3, 4}},
        {1, 9999, ",,x,2", {1}},
        {2, 2, "  ", {1}},
    };
    for (const Case &c : cases) {
        PrintJob job;
        job.firstpage = c.first;
        job.lastpage = c.last;
        job.selection = c.selection;
        EXPECT_EQ(job.pages(5), c.pages) << c.first << ".." << c.last << " '" << c.selection << "'";
    }
}

TEST(Renderers, ExtensionIsTheFirstPatternWithoutItsStar)
{
    std::vector<std::string> extensions;
    for (const auto &r : report::renderers())
        extensions.push_back(r.extension());
    // The order is checked as well, so a renderer added or moved in the list changes this
    // expectation.
    EXPECT_EQ(extensions, (std::vector<std::string>{".pdf", ".html", ".rtf", ".txt"}));
}

} // namespace
