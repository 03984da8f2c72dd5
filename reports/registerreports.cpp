#include "reports/registerreports.h"

#include "reports/balogf1.h"

namespace reports
{

void registerreports()
{
    // Each report file registers its systems here.
    registerbalogf1();
}

} // namespace reports
