// The compartment sheet: every sub-compartment of the compartment the
// compartment card last showed (cardcompartment()), with its kind, its area
// and its growing stock (the stock of its species rows summed), the
// compartment's totals under the table and the system-and-date line at the
// foot of the last page.
#pragma once

namespace reports
{

void registerposheet();

} // namespace reports
