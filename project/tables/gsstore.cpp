/*
 * Serves the map document's table requests by wrapping each project table in an adapter that owns
 * the table object. opentable picks the adapter by table kind, and the adapters move a few columns
 * between the map's small records and the full table rows. New-row defaults and nomenclature names
 * come from free functions of the same names, register answers from the register store and the
 * shared projects table. The store adds no fields of its own, so one static object, handed over by
 * registergsstore, serves every caller.
 */
#include "project/tables/gsstore.h"

#include "project/checks/checkrun.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projects.h"
#include "project/tables/projtables.h"
#include "project/tables/registerstore.h"
#include "project/tables/tablelayer.h"

namespace
{
// A table object of any kind.
template <class T, class I = tprojecttable> class ttable : public I
{
  public:
    // The table object is constructed together with its adapter, so whatever its constructor does
    // to the file happens within opentable.
    ttable(const std::string &mapname, std::string_view code) : table_(mapname, code) {}
    bool isempty() override { return table_.isempty(); }
    void zap() override { table_.zap(); }
    // The pointer leads to a member of the adapter: it must not be deleted and is valid only as
    // long as the adapter lives.
    tdbfile *dbfile() override { return &table_; }

  protected:
    T table_;
};

// The columns the map's records hold of a table row, by the same names on
// both sides, either way.
template <class From, class To> void copypodfields(const From &from, To &to)
{
    // Only these seven members are assigned and the rest of the target keeps its values, which
    // writerec below depends on.
    to.otdel = from.otdel;
    to.pod = from.pod;
    to.area = from.area;
    to.xa = from.xa;
    to.larea = from.larea;
    to.otdelout = from.otdelout;
    to.podout = from.podout;
}

// The same for a department row. A column added to the map's record has to be added here too, or
// it is silently dropped both ways.
template <class From, class To> void copyotdfields(const From &from, To &to)
{
    to.otdel = from.otdel;
    to.tu = from.tu;
    to.po = from.po;
    to.sl = from.sl;
    to.vo = from.vo;
    to.vt = from.vt;
    to.area = from.area;
}

class tpodtableimpl : public ttable<tpodbfile, tpodtable>
{
  public:
    using ttable::ttable;

    int readrec(std::string_view otdel, std::string_view pod, bool mik, tpodfields &rec) override
    {
        return table_.readfields(otdel, pod, mik, rec);
    }
    // The row's other columns are kept: the map's record holds only a few.
    // The map's compartments without rows get none.
    void writerec(std::string_view otdel, std::string_view pod, bool mik, const tpodfields &rec) override
    {
        // The refusal is silent: the caller gets no sign that nothing was written.
        if (!projectcontour(otdel, pod))
            return;
        tpodrec full;
        // The order matters: the stored row is read first, the map's seven columns are laid over
        // it, and the whole row goes back. Copying before the read would let the stored values
        // replace the new ones.
        table_.readrec(otdel, pod, mik, full);
        copypodfields(rec, full);
        table_.writerec(otdel, pod, mik, full);
    }
    // Names in MIK, as setarea takes them, so that both find the same row.
    double getarea(std::string_view otdel, std::string_view pod) override
    {
        tpodfields rec;
        table_.readfields(otdel, pod, true, rec);
        return rec.area;
    }
    // Held to the same contour check as writerec, so neither way of writing makes a row for a
    // compartment outside the project.
    void setarea(std::string_view otdel, std::string_view pod, double area) override
    {
        if (projectcontour(otdel, pod))
            table_.setarea(otdel, pod, area);
    }
    std::vector<std::pair<std::string, std::string>> keys() override { return table_.keys(); }
};

class totdtableimpl : public ttable<todbfile, totdtable>
{
  public:
    using ttable::ttable;

    void readrec(std::string_view otdel, totdfields &rec) override
    {
        totdrec full;
        // The new-row values go in before the read, since filling them in afterwards would
        // overwrite what the table holds.
        newotdrec(otdel, full);
        table_.readrec(otdel, full);
        // Clears what the caller's record held before, so that nothing from an earlier department
        // stays in members that are not copied.
        rec = totdfields{};
        copyotdfields(full, rec);
    }
    void writerec(std::string_view otdel, const totdfields &rec) override
    {
        totdrec full;
        copyotdfields(rec, full);
        table_.writerec(otdel, full);
    }
};

class tlrtableimpl : public ttable<tlrdbfile, tlrtable>
{
  public:
    using ttable::ttable;

    // There is no contour check here: tlrdbfile::setarea updates the region's row or inserts one,
    // with the area rounded to one decimal.
    void setarea(int32_t region, int32_t sub, double area) override { table_.setarea(region, sub, area); }
};

template <class T> std::unique_ptr<tprojecttable> make(const std::string &mapname, std::string_view code)
{
    return std::make_unique<T>(mapname, code);
}

} // namespace

// Each call makes a new table object that the caller owns. Compartments, departments and regions
// need adapters with row access; the other kinds use the plain ttable. Note that the code comes
// before the map name here, while the table constructors take them the other way round.
std::unique_ptr<tprojecttable> tgsstore::opentable(tgstable which, std::string_view code,
                                                   const std::string &mapname)
{
    switch (which) {
    case tgstable::pod:
        return make<tpodtableimpl>(mapname, code);
    case tgstable::dv:
        return make<ttable<tdvdbfile>>(mapname, code);
    case tgstable::co:
        return make<ttable<tcodbfile>>(mapname, code);
    case tgstable::otd:
        return make<totdtableimpl>(mapname, code);
    case tgstable::tu:
        return make<ttable<ttudbfile>>(mapname, code);
    case tgstable::ze:
        return make<ttable<tzedbfile>>(mapname, code);
    case tgstable::sl:
        return make<ttable<tsldbfile>>(mapname, code);
    case tgstable::lr:
        return make<tlrtableimpl>(mapname, code);
    case tgstable::vd:
        return make<ttable<tvddbfile>>(mapname, code);
    case tgstable::lov:
        return make<ttable<tlovdbfile>>(mapname, code);
    case tgstable::lc:
        return make<ttable<tlcdbfile>>(mapname, code);
    case tgstable::se:
        return make<ttable<tsedbfile>>(mapname, code);
    case tgstable::ogf1:
        return make<ttable<togf1dbfile>>(mapname, code);
    }
    // Reached only with a value that none of the cases names; the caller then gets null instead of
    // a table.
    return nullptr;
}

// The leading :: is needed in this method and those below: the member's name hides the free
// function, and an unqualified call would look up the member itself.
void tgsstore::newpodrec(std::string_view otdel, std::string_view pod, tpodfields &rec)
{
    tpodrec full;
    ::newpodrec(otdel, pod, full);
    rec = tpodfields{};
    copypodfields(full, rec);
}

void tgsstore::newotdrec(std::string_view otdel, totdfields &rec)
{
    totdrec full;
    ::newotdrec(otdel, full);
    rec = totdfields{};
    copyotdfields(full, rec);
}

tgsinfo tgsstore::gsinfo(std::string_view code)
{
    tgsinfo info;
    ::gsinfo(code, info.name, info.ekatte, info.shortname, info.kind);
    return info;
}

std::string tgsstore::rdgname(std::string_view code)
{
    return ::rdgname(code);
}

bool tgsstore::findproject(std::string_view gs, std::string_view path, tprojectentry &entry)
{
    // The register answers as it does for the registration.
    return tregisterstore().find(gs, path, entry);
}

bool tgsstore::cadlocs(std::string_view gs, std::string_view path, std::vector<tcadlocentry> &list)
{
    // Cleared before anything can fail, so a false result comes with an empty list and not with
    // the rows of an earlier call.
    list.clear();
    tprojectsdbfile *projects = tablelayer().projects();
    if (!projects)
        return false;
    std::unique_ptr<tcollection> rows = projects->cadlocs(gs, path);
    // A null collection counts as failure, while a collection without rows gives true and an empty
    // list.
    if (!rows)
        return false;
    for (int32_t i = 0; i < rows->count(); ++i) {
        const tcadloc *row = rows->at<tcadloc>(i);
        list.push_back({row->projid, row->eknm, row->visible, row->source, row->datein, row->ftype});
    }
    return true;
}

void registergsstore()
{
    // Static because the service is handed a bare address, which must stay valid after this
    // function returns. A second call hands over the same object.
    static tgsstore store;
    setprojectservice(&store);
}
