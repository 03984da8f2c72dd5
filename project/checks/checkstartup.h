// What the project checks need before the first run: the compatibility lists
// and yield tables they look up, and the checks of the always-run part put in
// their places. After the nomenclature module is created.
#pragma once

void registerchecks();
