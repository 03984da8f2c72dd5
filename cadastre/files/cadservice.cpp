// Makes the cadastral map files the project register keeps for a map.
#include "cadastre/files/cadservice.h"

#include "cadastre/files/afilec.h"

namespace
{
class tcadfileservice : public tcadastreservice
{
  public:
    // A file that cannot be opened is not shown: an empty map would pass
    // for one that has nothing in it. Opening has said why.
    std::unique_ptr<::tafilec> newafilec(tmapwindow *owner, const tfloatrect &rect,
                                         const std::string &filename) override
    {
        auto file = std::make_unique<cadfiles::tafilec>(owner, rect);
        if (!file->openfile(filename, nullptr, false))
            return nullptr;
        return file;
    }
    std::unique_ptr<::tafilec> emptyafilec(tmapwindow *owner, const tfloatrect &rect,
                                           const std::string &filename) override
    {
        auto file = std::make_unique<cadfiles::tafilec>(owner, rect);
        file->setfilename(filename);
        return file;
    }
};
} // namespace

void registercadastrefiles()
{
    static tcadfileservice service;
    setcadastreservice(&service);
    cadfiles::registercadtransformer();
}
