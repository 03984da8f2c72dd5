// The editing commands of the compartment and sub-compartment cards without
// their windows: adding, deleting and renumbering compartments and
// sub-compartments, the species and future-composition rows, and the Natura
// 2000 flags of a row. The statements run through local SQL in the project
// folder, values bound and table names quoted; a change that spans several
// tables is undone whole when one of its statements fails. The map follows
// the tables only once they are changed.
#pragma once

#include "forest/ui/projectsql.h"
#include "project/tables/dmdata.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class tafile;

// "Избор на начин на добавяне": where a new species or composition row goes.
enum tinsmethod : int32_t { imfirst = 0, imbefore = 1, imafter = 2, imlast = 3 };

// The new row's NUMBER and which rows of the list move up by one first.
struct tinsertplan {
    enum tshift : uint8_t { none, all, above };
    int32_t number = 1;
    tshift shift = none;
    int32_t from = 0; // with above: rows whose NUMBER is greater move up
    bool operator==(const tinsertplan &) const = default;
};
// numbers: the list's NUMBERs in its order (by NUMBER); current: the index of
// the current row, -1 for none (the first then).
tinsertplan insertplan(int32_t method, const std::vector<int32_t> &numbers, int32_t current);

// The folder and code of the project the data module shows: the tables the
// cards show are the ones their commands change.
tprojectplace cardplace(const T_DMData &data);

// The Natura 2000 flag of a row: ticked, or a positive zone code.
int32_t naturaflag(bool ticked, std::string_view zonecode);

// A card's caption; on a project that may not be changed it says so, for the
// user to know why the fields refuse typing.
std::string cardcaption(std::string caption, bool writable);

class tcardedit
{
  public:
    // map may be null (no map to follow). writable: the map file's project
    // flag, the gate of the compartment commands and of storing an edited
    // species or composition row; the sub-compartment commands go by the
    // program's editing permission.
    tcardedit(const tprojectplace &place, tafile *map, bool writable);

    // The gates of the commands.
    static bool podgate();
    bool otdelgate() const { return writable_; }

    bool otdelexists(std::string_view otdel);
    bool podexists(std::string_view otdel, std::string_view pod);

    // Sub-compartment "Нов" with the number confirmed: the compartment row
    // when it is missing, then the sub-compartment row with zero codes when
    // it is missing. What was added.
    struct tadded {
        bool otdel = false, pod = false;
    };
    tadded newpod(std::string_view otdel, std::string_view pod);
    // Sub-compartment "Изтриване": asks, removes the rows of the three
    // tables and then, when asked for, the contours on the map. False when
    // not confirmed or not allowed.
    bool deletepod(std::string_view otdel, std::string_view pod);
    // Sub-compartment "Преномериране" to the confirmed numbers; a move into
    // another compartment under the same name is a renumbering too.
    enum trenumbered { unchanged, exists, renumbered };
    trenumbered renamepod(std::string_view otdel, std::string_view pod, std::string_view newotdel,
                          std::string_view newpod);

    // Compartment "Нов", "Изтриване", "Преномериране".
    bool newotdel(std::string_view otdel);
    bool deleteotdel(std::string_view otdel);
    trenumbered renameotdel(std::string_view otdel, std::string_view newotdel);

    // Species ("dv") and composition ("co") rows of a sub-compartment: the
    // renumbering of the plan and the new row, one change.
    void insertdv(const trecdv &rec, const tinsertplan &plan);
    void insertco(const trecco &rec, const tinsertplan &plan);
    // The row that had oldnumber takes the record's values; needs the writable gate.
    bool updatedv(const trecdv &rec, int32_t oldnumber);
    bool updateco(const trecco &rec, int32_t oldnumber);
    // Asks, then removes the row; false when not confirmed.
    bool deletedv(std::string_view otdel, std::string_view pod, int32_t number);
    bool deleteco(std::string_view otdel, std::string_view pod, int32_t number);

    tprojectsql &sql() { return sql_; }

  private:
    tprojectplace place_;
    tprojectsql sql_;
    tafile *map_;
    bool writable_;
};
