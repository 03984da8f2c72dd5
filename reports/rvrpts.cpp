#include "reports/rvrpts.h"

#include "foundation/utils.h"

#include <map>

namespace reports
{

namespace
{
std::map<std::string, tsystemfactory, std::less<>> &factories()
{
    static std::map<std::string, tsystemfactory, std::less<>> all;
    return all;
}
} // namespace

void registerreportsystem(std::string name, tsystemfactory factory)
{
    factories()[std::move(name)] = std::move(factory);
}

const tsystemfactory *reportsystemfactory(std::string_view name)
{
    auto it = factories().find(name);
    return it == factories().end() ? nullptr : &it->second;
}

TfRVRPTS::TfRVRPTS(uint8_t, tafile &map_, T_DMData &data_, T_dmNom *nom_)
    : map(map_), data(data_), nom(nom_), programfolder(::programfolder())
{
}

TfRVRPTS::~TfRVRPTS() = default;

report::Document TfRVRPTS::generate(treportsystem &system)
{
    if (system.beforeprint)
        system.beforeprint();
    struct tafter {
        treportsystem &system;
        ~tafter()
        {
            if (system.afterprint)
                system.afterprint();
        }
    } after{system};
    report::Builder builder(system.setup);
    if (system.generate)
        system.generate(builder);
    return builder.finish(system.name);
}

} // namespace reports
