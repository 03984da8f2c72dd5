// The report module runs a registered system over a generated project: its
// events in order, after print also when the pages cannot be built.
#include "reports/rvrpts.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

TEST(ReportModule, RunsASystemsEventsInOrderAndAfterPrintWhenTheBuildFails)
{
    reporttest::tproject project;
    auto module = reporttest::module(project, 3);
    std::string events;
    bool fail = false;
    // The factory and its events refer to the locals of this test, so one registration serves both
    // runs, and changing fail below is enough to make the second one break.
    reports::registerreportsystem("rptTestOnly", [&](reports::TfRVRPTS &) {
        auto system = std::make_unique<reports::treportsystem>();
        system->name = "rptTestOnly";
        system->beforeprint = [&] { events += "before "; };
        system->generate = [&](report::Builder &b) {
            events += "pages ";
            // The error comes before any page is begun, so afterprint has to run even when there
            // is no page at all.
            if (fail)
                throw std::runtime_error("no rows");
            b.beginpage();
            b.printcentered("Sub-compartments: " +
                            std::to_string(dbfplain::read(project.tablefile("tpo")).rows.size()));
        };
        system->afterprint = [&] { events += "after"; };
        return system;
    });

    // The system is run by its name, without the dispatcher and its set-up question.
    const report::Document document = reporttest::runsystem(*module, "rptTestOnly");
    EXPECT_EQ(events, "before pages after");
    const reporttest::tpdf pdf = reporttest::writeandread(document, project.scratch(), "test");
    EXPECT_EQ(pdf.pages, 1);
    // Every sub-compartment of the file, cut-outs included.
    const size_t generated =
        generatezem(reporttest::tproject::defaultoptions()).manifest.subcompartments.size();
    EXPECT_NE(pdf.text.find("Sub-compartments: " + std::to_string(generated)), std::string::npos) << pdf.text;

    // Emptied so that the second run's order can be compared by itself.
    events.clear();
    fail = true;
    // The error passes through to the caller here, and yet the events below must end with "after".
    EXPECT_THROW(reporttest::runsystem(*module, "rptTestOnly"), std::runtime_error);
    EXPECT_EQ(events, "before pages after");
    // An unknown name gives a null pointer and no exception, so callers have to test the result.
    EXPECT_EQ(reports::reportsystemfactory("rptNoSuchSystem"), nullptr);
}

} // namespace
