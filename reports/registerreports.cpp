#include "reports/registerreports.h"

namespace reports
{

void registerreports()
{
    // Each report file registers its systems here.
}

} // namespace reports
