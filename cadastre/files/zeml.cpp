// The land district: its table objects and the layers bound to them.
#include "cadastre/files/zeml.h"

#include "cadastre/files/afilec.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "mapdoc/elements/contours.h"
#include "platform/ini/inifile.h"
#include "project/tables/regcodes.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace cadfiles
{

namespace
{
// Compares with '0' and '9' directly, so the locale plays no part. "00123" passes; "1234" and
// "12a45" do not.
bool fivedigits(std::string_view code)
{
    return code.size() == 5 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

// The rows must stay in the order of lkke to lkle, because the index picks them. An index out of
// range is clamped: 0 gives the KE row and 9 the LE row.
const tzemllayerkind &zemllayerkind(int32_t index)
{
    static const std::array<tzemllayerkind, zemllayercount> kinds{{
        {"KE", std::string("Кадастър"_w), std::string("Имоти"_w), 0x0E},
        {"RG", std::string("Регулация"_w), std::string("парцели"_w), 0x70},
        {"PM", std::string("Придаваеми места"_w), std::string("Пр.места"_w), 0x0E},
        {"PK", std::string("Подземен кадастър"_w), std::string("под.кад"_w), 0xFC00},
        {"SK", std::string("Стар кадастър"_w), std::string("Имоти"_w), 0x100},
        {"LE", std::string("Лесоустройство"_w), std::string("Подотдели"_w), 0x80},
    }};
    return kinds.at(size_t(std::clamp(index, 1, zemllayercount) - 1));
}

// The suffix decides which part of the register row is passed on. LE fills vs and vt alone,
// leaving nt and klas at the defaults set by the reset. The record is filled in either case, so
// callers must look at the result to know whether the row exists.
bool timotadapter::getimot(std::string_view id, ::timotrec &rec, int16_t)
{
    cadreg::timot full;
    const bool found = table_.getimot(id, full);
    rec = ::timotrec{};
    if (table_.suffix() == "LE") {
        rec.vs = uint8_t(full.le.vs);
        rec.vt = uint8_t(full.le.vt);
    } else {
        rec.vs = uint8_t(full.ke.vs);
        rec.vt = uint8_t(full.ke.vt);
        rec.nt = uint8_t(full.ke.ntp);
        rec.klas = full.ke.datatype;
    }
    return found;
}

// Starts without a property table; tzeml::open() binds one later and passes the same 4 or 0 by
// kind.
tzemllayer::tzemllayer(tzeml *owner, int32_t kind, std::string_view name)
    : tcadlayer(name, nullptr, kind == lkpk ? 4 : 0), owner_(owner), kind_(kind)
{
}

void tzemllayer::writeareas()
{
    if (kind_ == lkpk)
        return;
    if (kind_ != lkke && kind_ != lksk) {
        tcadlayer::writeareas();
        return;
    }
    // There is no table to write to before open() has bound one, or after it turned the code down.
    if (!propertytable())
        return;
    for (int32_t i = 0; i < contours().count(); ++i) {
        const tcontour *c = contours().at<tcontour>(i);
        // Contours that carry a unit, and those without a name, are passed over, so they do not
        // write an area.
        if (c->unit == 0 && !c->name.empty())
            propertytable()->setarea(c->name, c->netarea);
    }
}

// The layers must be there before open(), which renames them and binds their tables. They first
// get the code as given: "123" makes "123KE", which open() turns into "00123KE".
tzeml::tzeml(std::string_view ekatte, tafilec *owner) : owner_(owner)
{
    for (int32_t i = 1; i <= zemllayercount; ++i)
        layers_[size_t(i - 1)] =
            std::make_unique<tzemllayer>(this, i, std::string(ekatte) + std::string(zemllayerkind(i).suffix));
    open(ekatte, owner ? owner->name() : std::string());
    kadplan = 1;
    regplan = 2;
}

tzeml::~tzeml()
{
    // The layers' contours may still point at the adapters while they go.
    for (auto &layer : layers_)
        layer.reset();
}

void tzeml::open(std::string_view ekatte, const std::string &folder)
{
    std::string code(ekatte);
    // "123" becomes "00123". A longer code is not cut and fails the five-digit test below.
    while (code.size() <= 4)
        code.insert(code.begin(), '0');
    try {
        // The test for missing tables makes a repeated call try again after a failure, even with
        // the same code and folder.
        if (code != ekatte_ || folder != folder_ || !tables_) {
            ekatte_ = code;
            folder_ = folder;
            // Taken down from the outside in: the layers point at the adapters, and the adapters
            // hold references into the tables. Another order would leave one of them pointing at
            // something destroyed.
            for (auto &layer : layers_)
                layer->setpropertytable(nullptr, layer->value());
            adapters_ = {};
            tables_.reset();
            // Thrown after the old tables are gone, so a bad code cannot leave the district
            // working on the previous one's. The renaming and the names below are then skipped.
            if (!fivedigits(code))
                throw std::runtime_error(std::string("ЕКАТТЕ трябва да е от пет цифри"_w));
            tables_ = std::make_unique<cadreg::tzemltables>(code, folder);
            // The underground layer gets no adapter; its entry stays null and the loop below binds
            // that null.
            adapters_[lkke - 1] = std::make_unique<timotadapter>(tables_->ke);
            adapters_[lkrg - 1] = std::make_unique<timotadapter>(tables_->rg);
            adapters_[lkpm - 1] = std::make_unique<timotadapter>(tables_->pm);
            adapters_[lksk - 1] = std::make_unique<timotadapter>(tables_->sk);
            adapters_[lkle - 1] = std::make_unique<timotadapter>(tables_->le);
        }
        // Runs also when the tables were kept, so each successful call renews the names and
        // bindings of the layers.
        for (int32_t i = 1; i <= zemllayercount; ++i) {
            tzemllayer &l = layer(i);
            l.setname(ekatte_ + std::string(zemllayerkind(i).suffix));
            l.setpropertytable(adapters_[size_t(i - 1)].get(), i == lkpk ? 4 : 0);
        }
        firstlayername_ = layer(1).name();
        tzemlinfo info;
        zemlinfo(ekatte_, info);
        name = info.name;
        obs = info.obs;
        obsname = info.obsname;
        obsname2 = info.obsname2;
        oblname = info.oblname;
        rajon = info.rajon;
        pcode = info.pcode;
        // Called for its effect on readonly_, which readonly() gives out without asking the tables
        // again.
        if (tables_)
            isreadonly();
    } catch (const std::exception &e) {
        // The error ends here, so the constructor completes even with a bad code and callers must
        // test tables() for null. The name shown may still be that of the district opened before.
        showmsgdlg(std::string("Грешка при инициализация на землище "_w) + name + " " + e.what(), mtError,
                   mbOK, 0);
    }
}

// The pointers lead into tables_ and hold until open() replaces it. Without tables the list is
// empty, so the loops over it do nothing, isempty() gives true and isreadonly() false.
std::vector<cadreg::tcaddbfile *> tzeml::ordered() const
{
    if (!tables_)
        return {};
    cadreg::tzemltables &t = *tables_;
    return {&t.nk, &t.nu, &t.np, &t.sg, &t.so, &t.ot, &t.ke, &t.le, &t.pm,
            &t.me, &t.iz, &t.gi, &t.rg, &t.pk, &t.sk, &t.im, &t.hi, &t.og};
}

int32_t tzeml::layerindex(std::string_view name) const
{
    for (int32_t i = 1; i <= zemllayercount; ++i)
        if (layer(i).name() == name)
            return i;
    return 1;
}

void tzeml::writeini(ini::IniFile &file) const
{
    file.writeinteger(ekatte_, "kadplan", kadplan);
    file.writeinteger(ekatte_, "regplan", regplan);
}

// The current values serve as defaults, so a missing key changes nothing. The section is the
// padded code, as in writeini().
void tzeml::readini(const ini::IniFile &file)
{
    kadplan = file.readinteger(ekatte_, "kadplan", kadplan);
    regplan = file.readinteger(ekatte_, "regplan", regplan);
}

// One read-only table makes the whole district read-only.
bool tzeml::isreadonly()
{
    bool result = false;
    for (cadreg::tcaddbfile *t : ordered())
        if (t->isreadonly())
            result = true;
    readonly_ = result;
    return result;
}

bool tzeml::isempty()
{
    for (cadreg::tcaddbfile *t : ordered())
        if (!t->isempty())
            return false;
    return true;
}

void tzeml::reindex()
{
    try {
        for (cadreg::tcaddbfile *t : ordered())
            t->reindex();
    } catch (const std::exception &e) {
        showmsgdlg(e.what(), mtError, mbOK, 0);
    }
}

// The indexes are rebuilt after the last table has been emptied. An exception while emptying goes
// on to the caller, whereas reindex() shows its own.
void tzeml::zap()
{
    for (cadreg::tcaddbfile *t : ordered())
        t->zap();
    reindex();
}

void tzeml::test(tprogress *caption)
{
    if (!tables_)
        return;
    if (caption) {
        caption->setcaption(std::string("Пакетиране"_w));
        caption->setcaption(std::string("Индексиране"_w));
    }
    for (cadreg::tcaddbfile *t : ordered()) {
        t->testrecords(caption);
        // Runs right after the records of this table have been tested and before the tables that
        // follow it in the order.
        if (t == &tables_->sg)
            tables_->sg.fixlegal(caption);
    }
}

std::string tzeml::title() const
{
    return name + std::string(", ЕКАТТЕ "_w) + ekatte_ + std::string(", община "_w) + obsname +
           std::string(", област "_w) + oblname;
}

} // namespace cadfiles
