#include "mapdoc/services/cadsvc.h"

#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"

#include <algorithm>

namespace
{
tcadastreservice *cadservice_ = nullptr;

// The identifier of a cadastral contour read as one number.
int64_t contourkey(const tcontour &contour)
{
    return valint64(trimblanks(contour.name));
}

bool iscadastral(const tcontour &contour)
{
    return contour.contourkind == ckcadastre;
}
} // namespace

tcadastreservice *cadastreservice()
{
    return cadservice_;
}

void setcadastreservice(tcadastreservice *service)
{
    cadservice_ = service;
}

tafileccollection::tafileccollection() = default;
tafileccollection::~tafileccollection() = default;

tafilec *tafileccollection::insert(std::unique_ptr<tafilec> file)
{
    const auto less = [](const std::unique_ptr<tafilec> &a, const std::string &name) {
        return a->name() < name;
    };
    const auto at = std::lower_bound(files_.begin(), files_.end(), file->name(), less);
    if (at != files_.end() && (*at)->name() == file->name())
        return nullptr;
    return files_.insert(at, std::move(file))->get();
}

std::unique_ptr<tafilec> tafileccollection::remove(const tafilec *file)
{
    const auto at =
        std::find_if(files_.begin(), files_.end(), [file](const auto &f) { return f.get() == file; });
    if (at == files_.end())
        return nullptr;
    std::unique_ptr<tafilec> taken = std::move(*at);
    files_.erase(at);
    return taken;
}

void tafileccollection::clear()
{
    files_.clear();
}

void tafileccollection::paint(const bool &abort, trealcanvas &canvas)
{
    for (const auto &f : files_) {
        if (abort)
            return;
        if (f->shown())
            f->paint(abort, canvas);
    }
}

void tafileccollection::paintthemes(const bool &abort, trealcanvas &canvas)
{
    for (const auto &f : files_) {
        if (abort)
            return;
        if (f->shown())
            f->paintthemes(abort, canvas);
    }
}

bool &kmlwritten()
{
    static bool written = false;
    return written;
}

int64_t cadidtonomke(std::string_view id, int32_t &unit)
{
    std::array<int64_t, 4> parts{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts.size() && start <= id.size(); ++i) {
        std::size_t dot = id.find('.', start);
        if (dot == std::string_view::npos)
            dot = id.size();
        parts[i] = valtrim(id.substr(start, dot - start));
        start = dot + 1;
    }
    unit = int32_t(parts[3]);
    return (parts[0] * 10000 + parts[1]) * 100 + parts[2];
}

std::string cadidtext(std::string_view id, int32_t unit, bool /*style: the cadastral files' own layouts*/)
{
    const int64_t key = valint64(trimblanks(id));
    std::string text = std::to_string(key / 1000000);
    text.append(1, '.')
        .append(std::to_string(key / 100 % 10000))
        .append(1, '.')
        .append(std::to_string(key % 100));
    if (unit != 0)
        text.append(1, '.').append(std::to_string(unit));
    return text;
}

bool isregioncontour(const tcontour &contour)
{
    return iscadastral(contour) && contourkey(contour) % 1000000 == 0;
}

bool ispropertycontour(const tcontour &contour)
{
    const int64_t key = contourkey(contour);
    return iscadastral(contour) && key % 100 == 0 && key % 1000000 != 0;
}

bool isbuildingcontour(const tcontour &contour)
{
    return iscadastral(contour) && contourkey(contour) % 100 != 0 && contour.unit == 0;
}

bool isunitcontour(const tcontour &contour)
{
    return iscadastral(contour) && contourkey(contour) % 100 != 0 && contour.unit != 0;
}

bool isnomkebuilding(std::string_view id)
{
    return valint64(trimblanks(id)) % 100 != 0;
}

int64_t contourregion(const tcontour &contour)
{
    return contourkey(contour) / 1000000;
}
