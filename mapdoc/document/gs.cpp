/*
 * Binds a forestry code to its looked-up names and its set of project tables, all fetched through
 * the registered project service, which may be absent. The constructor fills the names alone; open
 * replaces names and tables together, and until then each table slot is null. The record readers
 * use an open table first, then the service's blank record, then a bare record holding just the
 * keys, so callers get a filled structure in each case.
 */
#include "mapdoc/document/gs.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"

#include <exception>

namespace
{
// Order of the empty test of tablesok; the balance is not asked.
constexpr tgstable emptyorder[] = {tgstable::dv,  tgstable::se, tgstable::co,  tgstable::pod,
                                   tgstable::lr,  tgstable::lc, tgstable::lov, tgstable::vd,
                                   tgstable::otd, tgstable::tu, tgstable::ze,  tgstable::sl};
// Order of refreshtables.
constexpr tgstable zaporder[] = {tgstable::dv, tgstable::se, tgstable::ogf1, tgstable::co,  tgstable::pod,
                                 tgstable::lr, tgstable::lc, tgstable::vd,   tgstable::lov, tgstable::otd,
                                 tgstable::tu, tgstable::ze, tgstable::sl};
} // namespace

tgs::tgs(std::string_view code) : code_(code)
{
    lookupnames();
}

tgs::~tgs()
{
    closetables();
}

void tgs::lookupnames()
{
    // Cleared before the service is asked, so without a service no names of an earlier code
    // remain.
    name_.clear();
    kind_ = 0;
    rdgcode_.clear();
    rdgname_.clear();
    ekatte_.clear();
    tprojectservice *service = projectservice();
    if (!service)
        return;
    const tgsinfo info = service->gsinfo(code_);
    name_ = info.name;
    kind_ = info.kind;
    rdgcode_ = info.rdgcode;
    ekatte_ = info.ekatte;
    // Asked with the holder's own code, not with rdgcode_.
    rdgname_ = service->rdgname(code_);
}

void tgs::open(std::string_view code, const std::string &mapname)
{
    try {
        code_ = cp1251::uppercase(code);
        lookupnames();
        // The old tables go before new ones are opened; if opening fails midway, the remaining
        // slots stay null.
        closetables();
        if (tprojectservice *service = projectservice())
            for (int i = 0; i < gstablecount; ++i)
                tables_[size_t(i)] = service->opentable(tgstable(i), code_, mapname);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

bool tgs::tablesok()
{
    for (tgstable which : emptyorder) {
        tprojecttable *t = table(which);
        // A table that is missing counts as a failure, not as empty.
        if (!t || !t->isempty())
            return false;
    }
    return true;
}

void tgs::refreshtables()
{
    // One try surrounds the whole loop: the first failure is shown and the tables after it in the
    // order are not emptied.
    try {
        for (tgstable which : zaporder)
            if (tprojecttable *t = table(which))
                t->zap();
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
}

int tgs::readpodrec(std::string_view otdel, std::string_view pod, bool mik, tpodfields &rec)
{
    // The parameter pod hides the method, hence the explicit this.
    if (tpodtable *t = this->pod())
        return t->readrec(otdel, pod, mik, rec);
    rec = tpodfields{};
    if (tprojectservice *service = projectservice()) {
        service->newpodrec(otdel, pod, rec);
    } else {
        rec.otdel = otdel;
        rec.pod = pod;
    }
    return 0;
}

void tgs::readotdelrec(std::string_view otdel, totdfields &rec)
{
    if (totdtable *t = otd()) {
        t->readrec(otdel, rec);
        return;
    }
    rec = totdfields{};
    if (tprojectservice *service = projectservice()) {
        service->newotdrec(otdel, rec);
    } else {
        rec.otdel = otdel;
        // Set here just for the record made without a service; otherwise newotdrec fills the
        // record.
        rec.vt = 2;
    }
}

void tgs::closetables()
{
    for (auto &t : tables_)
        t.reset();
}

bool tgs::hascode() const
{
    // Only the test trims; code_ keeps its blanks.
    return !trimblanks(code_).empty();
}

tpodtable *tgs::pod() const
{
    // Null both for an empty slot and for a table of another class.
    return dynamic_cast<tpodtable *>(table(tgstable::pod));
}

totdtable *tgs::otd() const
{
    return dynamic_cast<totdtable *>(table(tgstable::otd));
}

tlrtable *tgs::lr() const
{
    return dynamic_cast<tlrtable *>(table(tgstable::lr));
}
