// The nomenclature chooser: one table of a nomenclature kind as a read-only
// grid, opened on a code, handing back the chosen row's first two fields.
// For the project's land districts it is also their editor (new, edit,
// delete, renumbering carried into the sub-compartments), for its
// forest-management units the place where a unit gets a new name.
// tsearchedit holds what the window does; TfSearchEdit is the window.
#pragma once

#include "forest/ui/projectsql.h"
#include "forest/ui/tablemodel.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class QWidget;
class T_DMData;
class T_dmNom;
class tafile;
struct trectu;
struct trecze;
namespace db
{
class Table;
}

// One kind: the data module's table component (of T_DMData for the project
// tables, else of T_dmNom), its index, the caption suffix and print file
// (Windows-1251) and whether the search strip shows.
struct tnomkind {
    int32_t kind;
    bool project;
    std::string_view component;
    std::string_view index;
    std::string_view suffix;
    std::string_view printfile;
    bool search;
};
inline constexpr int32_t nomkindcount = 36;
// Null outside 0..35.
const tnomkind *nomkind(int32_t kind);

struct tnomactions {
    bool insert = false, edit = false, remove = false, changenom = false;
    bool print = false, ok = false, cancel = false;
};

// What the chooser reaches: the two data modules, the project (folder and
// code) and the program folder of the national land-district search.
struct tnomsources {
    T_dmNom *nom = nullptr;
    T_DMData *data = nullptr;
    tprojectplace project;
    std::string programfolder;
    // The map the printed list names in its header; without one nothing prints.
    const tafile *map = nullptr;
};

class tsearchedit
{
  public:
    // The dialogs the commands open; each answers true on OK.
    using tzemleditor = std::function<bool(trecze &rec, bool existing)>;
    using tuniteditor = std::function<bool(trectu &rec, bool existing)>;
    using trenumberer = std::function<bool(std::string &number, const std::string &name)>;

    // Binds the kind's table and positions it on the code through its active
    // index (a code not there leaves the table where it was); the index the
    // table had is remembered.
    tsearchedit(const tnomsources &sources, int32_t kind, const std::string &code);

    int32_t kind() const { return kind_; }
    const tprojectplace &project() const { return sources_.project; }
    // Null for a kind outside the table or a table that is not open.
    db::Table *table() const { return table_; }
    const std::string &rememberedindex() const { return remembered_; }
    // "Избор на" and the suffix; the title of the printed list; its file.
    std::string caption() const;
    std::string printtitle() const;
    std::string printfile() const;
    bool searchvisible() const;
    tnomactions actions() const;
    // "Бр. записи " and the number of rows.
    std::string recordcounttext() const;

    // The current row's first two fields as texts; false without a row.
    bool chosen(std::string &code, std::string &second) const;
    // Switches to the index named as the field, when the table has one.
    bool sortby(std::string_view field);
    // Back to the index the table had when the chooser opened.
    void restoreindex();
    bool positionon(const std::string &key);
    const tnomsources &sources() const { return sources_; }

    // The search strip: kind 12 positions on the first national land
    // district whose EKATTE and name begin with the texts.
    enum class tsearch { nothing, notfound, found };
    tsearch search(const std::string &ekatte, const std::string &name);

    // Kind 11: the largest ZEML plus one.
    int32_t proposednumber();
    bool newdistrict(const tzemleditor &edit);
    // Kind 11 the district, kind 1 the unit's name; an unchanged name writes
    // nothing. A row keeps its number whatever it holds.
    bool editrow(const tzemleditor &zeml, const tuniteditor &unit);
    // Kind 11, after the question; refused while sub-compartments use it.
    bool deletedistrict();
    // Kind 11: the new number into the sub-compartments and the district.
    bool renumber(const trenumberer &ask);

  private:
    tnomsources sources_;
    int32_t kind_;
    const tnomkind *def_ = nullptr;
    db::Table *table_ = nullptr;
    std::string remembered_;
};

class TfSearchEdit : public QDialog
{
  public:
    // ownerismap: opened from a map window, where a double click edits.
    TfSearchEdit(QWidget *owner, const tnomsources &sources, int32_t kind, const std::string &code,
                 bool ownerismap);
    ~TfSearchEdit() override;

    tsearchedit &controller() { return *edit_; }
    QTableView *grid() const { return InfoGrid; }
    ttablemodel &model() { return *model_; }

    void aInsertExecute();
    void aEditExecute();
    void aDeleteExecute();
    void aChangeNOMExecute();
    void aPrintExecute();
    void searchclicked();
    void titleclicked(int column);
    void rowdoubleclicked();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // Runs a command; an error of the database is shown and the window goes on.
    void guarded(const std::function<void()> &command);
    void showcurrent();
    void updatecount();
    QAction *action(const char *name, const char *text);

    std::unique_ptr<tsearchedit> edit_;
    ttablemodel *model_;
    bool ownerismap_;
    QWidget *strip_;
    QLineEdit *ekatte_;
    QLineEdit *name_;
    QPushButton *searchbutton_;
    QTableView *InfoGrid;
    QStatusBar *status_;
    QMenu *popup_;
    QAction *aInsert, *aEdit, *aDelete, *aPrint, *aOK, *aCancel, *aChangeNOM;
};

// The chooser for the owner (a map window or a form) over the map file's
// project: code in and out, second value out, both Windows-1251; true on OK.
bool choosenom(QWidget *owner, const tafile *map, int32_t kind, std::string &code, std::string &second);
// The same over given sources (the program's data modules in choosenom).
bool choosenom(QWidget *owner, const tnomsources &sources, int32_t kind, std::string &code,
               std::string &second);
