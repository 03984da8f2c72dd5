/*
 * Turns the records of an import into rows of five project tables, each opened by the first write
 * that needs it. Departments and compartments are read first and the imported columns laid over
 * the stored row, so the other columns survive; species and composition rows are built afresh
 * under their number. The writer object keeps the map name and code that its tables refer to, and
 * the store that makes writers is registered once as the import service.
 */
#include "project/tables/importstore.h"

#include "project/tables/otdpod.h"
#include "project/tables/projects.h"
#include "project/tables/projtables.h"

#include <memory>

namespace
{

// Each table is opened, and made when missing, on its first use, so that an
// import touches only the tables it writes.
template <class T> class tlazytable
{
  public:
    // Keeps references and not copies: both strings must outlive this object, and a temporary must
    // not be passed.
    tlazytable(const std::string &mapname, const std::string &code) : mapname_(mapname), code_(code) {}
    T &operator*()
    {
        // Later uses return the same object. If the constructor throws, the pointer stays null and
        // the next use tries again.
        if (!table_)
            table_ = std::make_unique<T>(mapname_, code_);
        return *table_;
    }
    // The first star reaches this object and the second calls operator*, which opens the table
    // when needed, so the pointer is never null.
    T *operator->() { return &**this; }

  private:
    const std::string &mapname_, &code_;
    std::unique_ptr<T> table_;
};

class timporttablesimpl : public timporttables
{
  public:
    // Only stores the two strings; no table is opened yet.
    timporttablesimpl(std::string_view code, const std::string &mapname) : mapname_(mapname), code_(code) {}

    void writeotdel(std::string_view otdel, int32_t tu) override
    {
        // The row keeps its other codes and its area: a description line
        // brings only TU.
        totdrec rec;
        otd_->readrec(otdel, rec);
        // The key is set after the read, so that the row carries it whatever the read left there.
        rec.otdel = otdel;
        rec.tu = tu;
        otd_->writerec(otdel, rec);
    }

    void writepod(std::string_view otdel, std::string_view pod, const tlesopod &f) override
    {
        tpodrec rec;
        // The read and the write below pass the same flag, so that both address the compartment in
        // the same way.
        pod_->readrec(otdel, pod, false, rec);
        rec.otdel = otdel;
        rec.pod = pod;
        // From here on the import's values replace the stored ones even when they are blank or
        // zero. Columns not listed, such as area and xa, keep what was read.
        rec.larea = f.larea;
        rec.zeml = f.zeml;
        rec.vg = f.vg;
        rec.vp = f.vp;
        rec.klas = f.klas;
        rec.vs = f.vs;
        rec.pred = f.pred;
        rec.oblast = f.oblast;
        rec.podpoas = f.podpoas;
        rec.wiso = f.wiso;
        rec.izl = f.izl;
        rec.relef = f.relef;
        rec.naklon = f.naklon;
        rec.mestoraste = f.mestoraste;
        rec.stroej = f.stroej;
        rec.status = f.status;
        rec.shema = f.shema;
        rec.pochva = f.pochva;
        rec.mehs = f.mehs;
        rec.kamen = f.kamen;
        rec.platnost = f.platnost;
        rec.depth = f.depth;
        rec.wlajnost = f.wlajnost;
        rec.erozia = f.erozia;
        rec.explan1 = f.explan1;
        rec.explan2 = f.explan2;
        rec.osnskala = f.osnskala;
        rec.neleso = f.neleso;
        rec.bogat = f.bogat;
        rec.sech = f.sech;
        rec.secharr = f.secharr;
        // The row holds the first two fellings twice, in the array and as single fields, so they
        // have to be set together.
        rec.sech1 = f.secharr[0];
        rec.sech2 = f.secharr[1];
        rec.nasoka = f.nasoka;
        rec.pcp1 = f.pcp1;
        rec.pcparea1 = f.pcparea1;
        rec.pcp2 = f.pcp2;
        rec.pcparea2 = f.pcparea2;
        rec.merge = f.merge;
        rec.shemal = f.shemal;
        rec.purpos = f.purpos;
        rec.pasha = f.pasha;
        // These two flags are only ever raised: an import without the mark leaves a stored true in
        // place.
        if (f.naturab)
            rec.naturab = true;
        if (f.naturah)
            rec.naturah = true;
        // An absent value keeps the stored one, while a value that is present is written even if
        // it is zero.
        if (f.mestoob)
            rec.mestoob = *f.mestoob;
        pod_->writerec(otdel, pod, false, rec);
    }

    void setlarea(std::string_view otdel, std::string_view pod, double hectares) override
    {
        // Changes one column of the stored row. The flag is true here, unlike in writepod, and
        // again the same for the read and the write.
        tpodrec rec;
        pod_->readrec(otdel, pod, true, rec);
        rec.larea = hectares;
        pod_->writerec(otdel, pod, true, rec);
    }

    void writespecies(std::string_view otdel, std::string_view pod, int32_t number,
                      const tlesospecies &s) override
    {
        tdvrow row;
        // Sets up the row from its keys before the columns are filled. The stored row is not read,
        // so columns not assigned below keep what init gives. The number comes second here but
        // last in writerow.
        row.init(otdel, number, pod);
        row.dv = s.dv;
        row.et = s.et;
        row.u = s.u;
        row.damrange = s.damrange;
        row.damage = s.damage;
        row.pr = s.pr;
        row.w = s.w;
        row.p = s.p;
        row.h = s.h;
        row.b = s.b;
        row.d = s.d;
        row.hoardm = s.hoardm;
        row.hoardh = s.hoardh;
        row.hoard = s.hoard;
        row.hoardk = s.hoardk;
        row.usage = s.usage;
        row.usagek = s.usagek;
        dv_->writerow(otdel, pod, row, number);
    }

    void writecomposition(std::string_view otdel, std::string_view pod, int32_t number,
                          const tlesocomposition &c) override
    {
        tcorec row;
        // As with species, the row starts from new-row values and not from the stored row; only
        // the five columns below come from the import.
        newcorec(otdel, pod, number, row);
        row.dv = c.dv;
        row.u = c.u;
        row.b = c.b;
        row.ar = c.ar;
        row.shemal = c.shemal;
        co_->writerow(otdel, pod, row, number);
    }

    void writezeml(int32_t zeml, std::string_view ekatte, std::string_view name) override
    {
        ze_->write(zeml, ekatte, name);
    }

  private:
    // Must stay declared before the tables, which hold references to these strings. For the same
    // reason the object must not be moved; opentables makes it on the heap, where it stays put.
    std::string mapname_, code_;
    tlazytable<todbfile> otd_{mapname_, code_};
    tlazytable<tpodbfile> pod_{mapname_, code_};
    tlazytable<tdvdbfile> dv_{mapname_, code_};
    tlazytable<tcodbfile> co_{mapname_, code_};
    tlazytable<tzedbfile> ze_{mapname_, code_};
};

} // namespace

std::unique_ptr<timporttables> timportstore::opentables(std::string_view code, const std::string &mapname)
{
    return std::make_unique<timporttablesimpl>(code, mapname);
}

std::string timportstore::zemlname(std::string_view ekatte)
{
    // The :: picks the free function; without it the method would call itself.
    return ::zemlname(ekatte);
}

void registerimportstore()
{
    // Static, so that the address given to the service stays valid for the rest of the run.
    static timportstore store;
    setimportservice(&store);
}
