// The report systems of the numbered reports, registered by name with the
// report module at start-up.
#pragma once

namespace reports
{
void registerreports();
}
