/*
 * Fills the registry of report systems by calling the registration function of each included
 * report header once; it must run before a report number is looked up or printed.
 */
#include "reports/registerreports.h"

#include "reports/balgf.h"
#include "reports/balogf1.h"
#include "reports/posheet.h"
#include "reports/protfirm.h"
#include "reports/spislists.h"
#include "reports/stoplist.h"
#include "reports/taksopis.h"

namespace reports
{

void registerreports()
{
    // Each report file registers its systems here.
    registerspislists();
    registerbalgf();
    registerstoplist();
    registerbalogf1();
    registerposheet();
    registerprotfirm();
    registertaksopis();
}

} // namespace reports
