// The groups of pages of the program's options dialog; a group comes in with
// one line here.
#include "shell/ui/cadthemes.h"
#include "shell/ui/optfile.h"
#include "shell/ui/optgeneral.h"
#include "shell/ui/options.h"
#include "shell/ui/optnom.h"
#include "shell/ui/optthemes.h"

std::vector<toptionfactory> optiongroups()
{
    return {
        [](toptionscontext &c) { return std::make_unique<toptiongeneralpages>(c); },
        [](toptionscontext &c) { return std::make_unique<toptionnompages>(c); },
        [](toptionscontext &c) { return std::make_unique<toptionfilepages>(c); },
        [](toptionscontext &c) { return std::make_unique<toptionthemepages>(c); },
        // Only once the cadastral register has its maps.
        [](toptionscontext &c) -> std::unique_ptr<toptionpages> {
            tcadthemelistif *maps = cadthemelist();
            if (!maps)
                return nullptr;
            return std::make_unique<toptioncadthemepages>(c, *maps);
        },
    };
}
