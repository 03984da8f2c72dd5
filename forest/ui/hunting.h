// The hunting-area cards: a hunting region with its grounds and game species,
// a ground with its contours, a contour, and the dialog of one game-species
// row. thuntcard holds what a card does over the project tables (positioning,
// moves in index order, the row snapshot, what is posted and when, the lists
// leading down); the Tf... classes are the windows.
#pragma once

#include "forest/ui/otdeli.h"
#include "forest/ui/projectsql.h"
#include "forest/ui/rowedit.h"
#include "project/tables/dmdata.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class T_dmNom;
class tafile;
class tformparams;
class tnomlookup;
class tpageformparams;
template <class trec> class tpodlistmodel;

enum class thuntlevel : uint8_t { region, ground, contour };

// Region, complex, ground and contour numbers; 0 for a level not given.
struct thuntkeys {
    int32_t region = 0, complex = 0, ground = 0, contour = 0;
    bool operator==(const thuntkeys &) const = default;
};

// What showing a row puts on a card (Windows-1251).
struct thuntview {
    thuntkeys keys;
    // The number fields, as far as the level has them.
    std::string region, complex, ground, contour;
    std::string caption;
    std::string kind; // contour card: the kind of the row's TYPEL
};

// One row of a card's list: its texts, the keys of the row it names and, for
// the game species, the row itself with its record number.
struct thuntlistrow {
    std::vector<std::string> texts;
    thuntkeys keys;
    tgamerec game;
    int64_t recno = 0;
};

class thuntcard
{
  public:
    enum tmove { mvfirst, mvprior, mvnext, mvlast };
    // Shows the game-species dialog for a copy of the row; true when the
    // user confirmed a change, the record then holding the new values.
    using tgameeditor = std::function<bool(tgamerec &rec)>;

    // Positions the level's table of the data module by the keys that are 1
    // or more; a row that is not there leaves the table where it was. map may
    // be null (nothing to show on); writable is the map file's project flag.
    thuntcard(T_DMData &data, T_dmNom *nom, tafile *map, thuntlevel level, const thuntkeys &keys,
              bool writable);
    ~thuntcard();
    thuntcard(const thuntcard &) = delete;
    thuntcard &operator=(const thuntcard &) = delete;

    thuntlevel level() const { return level_; }
    T_DMData &data() const { return data_; }
    T_dmNom *nom() const { return nom_; }
    tafile *map() const { return map_; }
    db::Table *table() const { return table_; }
    bool hasrows() const;
    const thuntkeys &keys() const { return keys_; }
    const tav &snapshot() const { return snapshot_; }
    // The texts typed into the bound fields, posted on a move or "Запис".
    trowedit &row() { return row_; }
    // The bound fields take edits: the project is writable, editing is
    // permitted and the table is open for writing with a row.
    bool editable() const;
    bool writable() const { return writable_; }

    // Shows the current row: the snapshot taken, the keys read, the caption,
    // the matching hunting contour shown on the map.
    thuntview showrow();
    // The row differs from its snapshot or holds typed texts not yet posted.
    bool changed() const;
    // Before a move: a changed row asks whether to keep the changes. Yes
    // posts them, No puts the snapshot back; false stays on the row (Cancel,
    // or a post the table refused, which is reported).
    bool beforemove();
    // Asks first, moves and gives the new enabling; false (the enabling
    // unchanged) when the card stays.
    bool move(tmove how, tnavenabling &enabling);
    // "Запис": posts what was typed; the row becomes the snapshot. False
    // with the refusal reported.
    bool save();
    // Closing without saving: typed texts not yet posted are dropped.
    void leave();

    // The lists, read again from the project tables; an error of the query,
    // or numbers that select nothing, is reported and gives no rows.
    std::vector<thuntlistrow> grounds();
    std::vector<thuntlistrow> games();
    std::vector<thuntlistrow> contours();

    // The game-species row in the dialog: when the user confirmed a change
    // and the project is writable, that one row takes the new VIDD, BONITET
    // and HOARD. A species the region already has elsewhere is refused with
    // a message. True when the row was written.
    bool editgame(const thuntlistrow &row, const tgameeditor &editor);

  private:
    tprojectplace place() const;
    void readkeys();
    bool post();

    T_DMData &data_;
    T_dmNom *nom_;
    tafile *map_;
    thuntlevel level_;
    bool writable_;
    db::Table *table_ = nullptr;
    std::unique_ptr<ttablerecord> record_;
    trowedit row_;
    thuntkeys keys_;
    tav snapshot_;
};

// The fields of the game-species dialog (Windows-1251): the species code and
// the two numbers, 0 shown blank and the decimal separator of the settings.
struct tgamefields {
    std::string vidd, bonitet, hoard;
    bool operator==(const tgamefields &) const = default;
};
tgamefields gamefieldsof(const tgamerec &rec);
// The fields into the record, decimals kept ("," or "." as separator); true
// when VIDD, BONITET or HOARD differs from what the record held.
bool gamefieldsto(const tgamefields &fields, tgamerec &rec);

// The window of one hunting card; Tflrajon, Tflovishte and Tflcontur give
// the levels their own names.
class Tfhuntcard : public QDialog
{
  public:
    ~Tfhuntcard() override;

    thuntcard &card() { return *card_; }
    void showrow();
    void BitBtn11Click(); // "Първи"
    void BitBtn12Click(); // "Предишен"
    void BitBtn13Click(); // "Следващ"
    void BitBtn14Click(); // "Последен"
    void Button1Click();  // "Изход"
    void Button2Click();  // "Запис"
    // "покажи" on the first list (grounds of a region, contours of a
    // ground) and on the game-species list; a double click does the same.
    void showlistrow();
    void editgamerow();

  protected:
    Tfhuntcard(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, thuntlevel level,
               const thuntkeys &keys, bool writable);
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void build();
    void filllists();
    void setnavigation(const tnavenabling &enabling);
    void navigate(thuntcard::tmove how);
    void showkind();

    std::unique_ptr<thuntcard> card_;
    trowbinding binding_;
    bool firstshow_ = true;
    tpodlistmodel<thuntlistrow> *list1_ = nullptr;
    tpodlistmodel<thuntlistrow> *list2_ = nullptr;

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr; // the numbers
    QLineEdit *DBEdit1 = nullptr;                     // NAMELR, NAMELOV or NAMELC
    QLineEdit *DBEdit2 = nullptr;                     // USERLR
    QLineEdit *DBEdit3 = nullptr;                     // TYPER
    QLineEdit *DBEdit4 = nullptr;                     // TYPEL
    QLineEdit *DBEdit5 = nullptr, *DBEdit6 = nullptr; // AREA, XA
    QComboBox *ComboBox1 = nullptr;                   // the contour kind
    QTabWidget *PageControl1 = nullptr;
    QTableView *DBGrid1 = nullptr, *DBGrid2 = nullptr;
    QPushButton *BitBtn11, *BitBtn12, *BitBtn13, *BitBtn14;
    QPushButton *Button1, *Button2;
    QPushButton *Button3 = nullptr, *Button4 = nullptr; // "покажи"
};

class Tflrajon : public Tfhuntcard
{
  public:
    // Create: over the program's data modules, for the map file's project.
    Tflrajon(QWidget *owner, tafile &map, int32_t region, int32_t complex);
    // The same over given modules (tests).
    Tflrajon(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, int32_t region, int32_t complex,
             bool writable);
    // "flrajon", with the active page.
    static tpageformparams &placement();
};

class Tflovishte : public Tfhuntcard
{
  public:
    Tflovishte(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground);
    Tflovishte(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, int32_t region, int32_t complex,
               int32_t ground, bool writable);
    static tformparams &placement();
};

class Tflcontur : public Tfhuntcard
{
  public:
    Tflcontur(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground, int32_t contour);
    Tflcontur(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, int32_t region, int32_t complex,
              int32_t ground, int32_t contour, bool writable);
    static tformparams &placement();
};

// The game-species dialog; stores nothing.
class Tfdivech : public QDialog
{
  public:
    // writable: the map file's project flag; without it every field is
    // read-only and the list disabled. map: the project the chooser opens
    // over (may be null).
    Tfdivech(QWidget *owner, const tgamerec &rec, const tafile *map, bool writable);

    tgamefields fields() const;
    void Edit1Exit();
    void DBLookupComboBox1Click();
    void SpeedButton1Click();
    static tformparams &placement();

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    const tafile *map_;
    bool writable_;
    QLineEdit *Edit1, *Edit2, *Edit3;
    tnomlookup *DBLookupComboBox1;
    QToolButton *SpeedButton1;
    QPushButton *Button1, *Button2; // "ОК", "Изход"
};

// Shows Tfdivech for the record; true when the user confirmed and VIDD,
// BONITET or HOARD changed, the record then holding the new values.
bool editgamerow(tgamerec &rec, tafile &map);
bool editgamerow(QWidget *owner, tgamerec &rec, const tafile *map, bool writable);

// The cards as the map window opens them: the program's project data module
// pointed at the map file's project, the card shown modally and freed.
void showlrajon(QWidget *owner, tafile &map, int32_t region, int32_t complex);
void showlovishte(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground);
void showlcontur(QWidget *owner, tafile &map, int32_t region, int32_t complex, int32_t ground,
                 int32_t contour);
// Enters the placement sections of the cards and the dialog, so that the
// settings file's values reach them when it is read.
void huntingplacements();
