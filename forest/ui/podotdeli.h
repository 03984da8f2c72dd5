// The sub-compartment card: TfPodotdeli, the modal form over the current row
// of the project's sub-compartment table, and tpodotdeli, what it does without
// widgets: moving through the rows, the compartment and sub-compartment
// lists, which tabs apply to a row, the colours of fields by the check's
// findings, the caption, the pages remembered per kind of row and the edits
// of the row's descriptive fields.
#pragma once

#include "forest/ui/podcardtab.h"
#include "forest/ui/projectsql.h"
#include "forest/ui/rowedit.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class T_DMData;
class tafile;
namespace db
{
class Table;
}

enum class tfieldcolour : uint8_t { white, red, fuchsia };

// One finding of the map's error table as the colouring reads it.
struct tpodfinding {
    int32_t cod = 0;
    int32_t table = 0;
    int32_t nom = 0;
    int32_t errtype = 1;
    std::string spara;
};

// A property named by findings 250 to 253.
struct tfindingproperty {
    std::string ekatte;
    int32_t region = 0;
    int32_t property = 0;
    int32_t cod = 0;
    bool operator==(const tfindingproperty &) const = default;
};

// The tabs of the card by caption (Windows-1251) and whether each is shown;
// a tab the card does not have is left out.
struct tpodtabs {
    std::map<std::string, bool> visible;
    // True while the future-composition tab is shown.
    bool future = false;

    bool has(const std::string &tab) const { return visible.count(tab) != 0; }
    bool shown(const std::string &tab) const;
    void set(const std::string &tab, bool show);
};

// A name whose first non-blank character is a digit or "*" is a non-forest area.
bool isnonforest(std::string_view pod);
// Shows and hides the tabs for the sub-compartment; true when the
// future-composition tab changed.
bool podshowhide(std::string_view pod, tpodtabs &tabs);

// The fields the colouring sets, white before every colouring.
const std::vector<std::string> &colouredfields();
// The colours of the fields for the row's findings; properties gets the
// properties named by findings 250 to 253. findingsopen: the error table was
// read, without which only white is given.
struct tpodcolourrow {
    std::string pod;
    int64_t vg18 = 0, vp = 0, podpoas = 0;
};
std::map<std::string, tfieldcolour> podfieldcolours(const tpodcolourrow &row, bool findingsopen,
                                                    const std::vector<tpodfinding> &findings,
                                                    std::vector<tfindingproperty> &properties);

enum class tpodnav : uint8_t { first, prior, next, last };
// Which of "Първи"/"Предишен" (back) and "Следващ"/"Последен" (forward) are
// enabled after a move, the table's edges as the move left them.
struct tnavenabled {
    bool back = true, forward = true;
    bool operator==(const tnavenabled &) const = default;
};
tnavenabled podnavenabled(tpodnav move, bool bof, bool eof);

// "Информация за отдел: ..." of the card.
std::string podcaption(std::string_view otdel, std::string_view pod, std::string_view kind,
                       std::string_view gscode, std::string_view gsname, std::string_view rdgname);
// The enterprise kind of the caption: hunting when the kind is 1, empty for
// an enterprise the nomenclature does not know.
std::string enterprisekind(bool known, int32_t kind);

// The pages remembered for the run, one for sub-compartments with a forest
// name and one for the others.
int32_t &rememberedpage(bool forest);

class tpodotdeli
{
  public:
    // The module must point at the map's project; map may be null (no map to
    // follow, no findings).
    tpodotdeli(T_DMData &data, tafile *map);
    ~tpodotdeli();
    tpodotdeli(const tpodotdeli &) = delete;
    tpodotdeli &operator=(const tpodotdeli &) = delete;

    // Goes to the requested row (compartment right-aligned in 5, the
    // sub-compartment in normal form), else to the first; message says when
    // a requested row is missing.
    void open(const std::string &otdel, const std::string &pod, std::string &message);

    // The compartments that have sub-compartments, in the compartment table's order.
    std::vector<std::string> compartments() const;
    // The sub-compartments of the shown compartment, in table order.
    const std::vector<std::string> &subcompartments() const { return pods_; }

    // Reads the current row again: compartment, sub-compartment list, tabs,
    // findings and colours, caption, the map's current contour. Returns true
    // when the future-composition tab changed visibility.
    bool refresh(tpodtabs &tabs);

    // Posts the edits first (see leave); then moves.
    tnavenabled move(tpodnav how);
    // Goes to a row; false leaves the card on the row it had.
    bool gotopod(const std::string &otdel, const std::string &pod);
    // Goes to the first sub-compartment of a compartment (typed or picked);
    // false leaves the card on its row.
    bool gotootdel(const std::string &otdel);

    // Posts the row's edits while editing is allowed; false with the message
    // when the table refused them (the row is left as it was).
    bool leave(std::string &message);

    bool hasrow() const;
    bool editable() const;
    const tpodcardrow &row() const { return row_; }
    const std::string &caption() const { return caption_; }
    const std::map<std::string, tfieldcolour> &colours() const { return colours_; }
    const std::vector<tfindingproperty> &properties() const { return properties_; }
    bool findingsopen() const { return findingsopen_; }
    // The row's field as shown (Windows-1251); empty for a missing field.
    std::string text(std::string_view field) const;
    // Names of coded fields: the nomenclature's name of a code (by default
    // the row's own), empty for a code it lacks.
    std::string codename(std::string_view field) const { return codename(field, text(field)); }
    std::string codename(std::string_view field, std::string_view code) const;
    // The compartment's forest-management unit code and name and its management sheet.
    std::string tucod() const;
    std::string tehnuna() const;
    std::string stoplist() const;
    // The snapshot of the row taken at the last refresh.
    const std::vector<std::string> &snapshot() const { return snapshot_; }

    // The row shown after the current one is deleted: the next, or the
    // previous one for the last; empty keys when it is the only row.
    std::pair<std::string, std::string> neighbour() const;
    // The project's folder and code, for the editing commands.
    tprojectplace place() const;

    trowedit &edits() { return edits_; }
    db::Table *table() const;
    T_DMData &data() const { return data_; }
    tafile *map() const { return map_; }

  private:
    void readfindings();
    void readpods(const std::string &otdel);

    T_DMData &data_;
    tafile *map_;
    std::string kind_;
    std::string shownotdel_;
    std::vector<std::string> pods_;
    tpodcardrow row_;
    std::string caption_;
    std::map<std::string, tfieldcolour> colours_;
    std::vector<tfindingproperty> properties_;
    std::vector<std::string> snapshot_;
    // The error table's findings by compartment and sub-compartment, read
    // once: a move looks its row's up instead of reading the table.
    std::map<std::pair<std::string, std::string>, std::vector<tpodfinding>> findings_;
    bool findingsopen_ = false;
    trowedit edits_;
    bool wasfiltered_ = false;
};

// What a tab group of the card is built over: the card, the line edits bound
// to the row (posted by the card before it moves or closes) and the read-only
// edits that show the names of coded fields.
struct tpodcardcontext {
    tpodotdeli &card;
    trowbinding &fields;
    std::vector<std::pair<QLineEdit *, std::string>> &lookups;
};
// The tab groups of the card in the order of their pages, each built for the
// card that opens; a group comes in with one line in podcardgroups().
using tpodtabfactory = std::function<std::unique_ptr<tpodcardtabs>(tpodcardcontext &context)>;
std::vector<tpodtabfactory> podcardgroups();

// Enters the card's placement section ("fPodotdeli"), so that the settings
// file's values reach it when it is read.
void podotdeliplacement();

class TfPodotdeli : public QDialog
{
  public:
    // The module must point at the map's project (SetDirEknm).
    TfPodotdeli(QWidget *owner, tafile *map, const std::string &otdel, const std::string &pod, T_DMData &data,
                std::vector<tpodtabfactory> groups = podcardgroups());
    ~TfPodotdeli() override;

    // Shows the card modally on the row; page: the caption of the page to
    // open on, empty for the remembered one.
    static void showcard(QWidget *owner, tafile *map, const std::string &otdel, const std::string &pod,
                         const std::string &page, T_DMData &data);

    tpodotdeli &controller() { return card_; }
    QTabWidget *pages() const { return tabs_; }
    void selectpage(const std::string &caption);

    // Handlers of the form, by their published names.
    void Button14Click(); // Отдел
    void BitBtn11Click(); // Първи
    void BitBtn12Click(); // Предишен
    void BitBtn13Click(); // Следващ
    void BitBtn14Click(); // Последен
    void cboClick();
    void cbpoClick();
    void Button1Click();  // Покажи подотдел
    void Button2Click();  // Изход
    void Button4Click();  // Нов
    void Button5Click();  // Изтриване
    void Button6Click();  // Преномериране
    void Button13Click(); // Запис
    // A nomenclature button: the code chosen for the field stored in the row.
    void choosecode(const std::string &field, int32_t kind);

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void build(std::vector<tpodtabfactory> &groups);
    void podotdeliscroll();
    bool podotdelibeforescroll();
    void navigate(tpodnav how);
    void setfieldscolour();
    void showlookups();
    void showtabs();
    void stepvisible();
    void setcheckboxes();
    void writecontourflags();
    // The Natura 2000 flags into the row's edits: on "Запис", and before a
    // move when the row or a box was changed.
    void naturaflags(bool always);
    void fillcompartments();
    // Shows the fields of the row again, as the table holds them.
    void reloadfields();

    tpodotdeli card_;
    std::string message_;
    trowbinding binding_;
    std::vector<std::unique_ptr<tpodcardtabs>> groups_;
    std::vector<std::pair<QLineEdit *, std::string>> names_; // lookup text of a coded field
    tpodtabs tabstate_;
    tpodcardcontext context_;
    std::string startpage_;
    QTabWidget *tabs_ = nullptr;
    QComboBox *cbo_ = nullptr;
    QComboBox *cbpo_ = nullptr;
    QLineEdit *tehnuna_ = nullptr, *tucod_ = nullptr, *stoplist_ = nullptr, *slope_ = nullptr;
    QCheckBox *selected_ = nullptr, *arealabel_ = nullptr, *naturah_ = nullptr, *naturab_ = nullptr;
    QPushButton *kml_ = nullptr; // the contour in the globe viewer
    std::vector<QPushButton *> nav_;
    std::vector<QPushButton *> editbuttons_; // Нов, Изтриване, Преномериране, Запис
    bool naturabshown_ = false, naturahshown_ = false;
    std::vector<QLineEdit *> readonly_;
    bool shown_ = false;
    bool closing_ = false;
};
