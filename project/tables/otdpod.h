// The compartments table ("O") and the sub-compartments table ("po") of a
// project, with their row records. Keys are searched and stored in their
// normal forms (normotdel, normpod).
#pragma once

#include "mapdoc/services/projectsvc.h"
#include "project/tables/projdbfile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct totdrec {
    std::string otdel;
    int32_t tu = 0;
    int32_t po = 0;
    int32_t sl = 0;
    int32_t vo = 0;
    int32_t vt = 0;
    double area = 0; // hectares
};

// A cleared record for the compartment: the key in normal form, vt 2.
void newotdrec(std::string_view otdel, totdrec &rec);

class todbfile : public tprojdbfile
{
  public:
    todbfile(const std::string &reffile, std::string_view code);

    // Not found: the record keeps its key and vt becomes 0.
    void readrec(std::string_view otdel, totdrec &rec);
    void addotdel(std::string_view otdel);
    void writerec(std::string_view otdel, const totdrec &rec);

    static std::span<const tdefrec> definition();

  protected:
    bool createtable() override;
    void bindfields() override;

  private:
    bool find(const std::string &key);

    int otdel_ = -1, area_ = -1, xa_ = -1, ngpo_ = -1, sl_ = -1, ntl_ = -1, tu_ = -1, vt_ = -1, vo_ = -1,
        po_ = -1;
    // The table generation the columns were looked up for.
    uint32_t boundgeneration_ = 0;
};

struct tpodrec {
    int32_t vt = 0;
    std::string otdel;
    std::string pod;
    double area = 0; // square metres
    double xa = 0;   // hectares
    int32_t vg = 0, vp = 0, lr = 0, po = 0, zeml = 0, mestoraste = 0, dv1 = 0;
    // W1 is bound twice: a read fills both copies, a write stores w1copy.
    int32_t w1 = 0;
    // Read from SECH1 and SECH2 like sech[0] and sech[1]; a write stores the array.
    int32_t sech1 = 0, sech2 = 0;
    int32_t pr1 = 0;
    int32_t w1copy = 0;
    int32_t h1 = 0, wiso = 0, d1 = 0, pochva = 0, vs = 0;
    double larea = 0;
    int32_t klas = 0, oblast = 0, podpoas = 0, izl = 0, relef = 0, naklon = 0, stroej = 0, status = 0,
            mehs = 0, kamen = 0, platnost = 0, depth = 0, wlajnost = 0, erozia = 0, osnskala = 0, bogat = 0,
            neleso = 0, sech = 0, secsect = 0;
    std::array<int32_t, 9> secharr{};
    std::array<int32_t, 10> pred{};
    int32_t stalk = 0;
    std::string shema;
    int32_t erosion1 = 0;
    std::string explan1;
    int32_t erosion2 = 0;
    std::string explan2;
    int32_t nasoka = 0, pcp1 = 0;
    double pcparea1 = 0;
    int32_t pcp2 = 0;
    double pcparea2 = 0;
    int32_t merge = 0;
    std::string shemal;
    int32_t purpos = 0, pasha = 0;
    std::string otdelout, podout;
    bool naturab = false, naturah = false;
    int32_t mestoob = 0, zonanh = 0, zonanb = 0;
    // predflags[j - 1]: one of PRED1..PRED10 is 200 + j (setpredflags).
    std::array<bool, 6> predflags{};
    int32_t nasokist = 0, vg18 = 0;
};

// A cleared record for the keys: both in normal form, sech1 and sech2 -1.
void newpodrec(std::string_view otdel, std::string_view pod, tpodrec &rec);
void setpredflags(tpodrec &rec);

class tpodbfile : public tprojdbfile
{
  public:
    static constexpr int columncount = 96;

    tpodbfile(const std::string &reffile, std::string_view code);

    // The flag says the sub-compartment name is in the MIK code page.
    // 1 when found and read; 0 with the record cleared otherwise.
    int readrec(std::string_view otdel, std::string_view pod, bool mik, tpodrec &rec);
    void writerec(std::string_view otdel, std::string_view pod, bool mik, const tpodrec &rec);
    // The columns the map's records hold, as readrec reads them, without the
    // row's other columns; the result is readrec's.
    int readfields(std::string_view otdel, std::string_view pod, bool mik, tpodfields &rec);
    // The name is always in MIK; area in square metres.
    void setarea(std::string_view otdel, std::string_view pod, double area);
    bool getint(std::string_view otdel, std::string_view pod, bool mik, std::string_view column,
                int32_t &value);
    // Puts the cursor on the row through the index; false when it is missing.
    bool seek(std::string_view otdel, std::string_view pod, bool mik);
    bool hasnasokist();
    // OTDEL and POD of every row in the order of the first tag.
    std::vector<std::pair<std::string, std::string>> keys();

    static std::span<const tdefrec> definition();

  protected:
    bool createtable() override;
    void bindfields() override;
    void checkstructure() override;

  private:
    bool find(const std::string &otdel, const std::string &pod);
    // The column of the definition's position, -1 when the table lacks it.
    int col(int position) const { return cols_[size_t(position)]; }

    std::array<int, columncount> cols_{};
    // The table generation the columns were looked up for.
    uint32_t boundgeneration_ = 0;
};
