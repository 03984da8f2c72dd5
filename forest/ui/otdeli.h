// The compartment card: one compartment of the current project (its row of
// the project's compartment table, its sub-compartments and its place on the
// map), moving through the compartments. totdelicard holds what the card
// does over the tables; TfOtdeli is the window.
#pragma once

#include "forest/ui/projectsql.h"
#include "forest/ui/rowedit.h"
#include "forest/ui/searchedit.h"
#include "forest/ui/tablemodel.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class T_DMData;
class T_dmNom;
class tafile;
class tformparams;
class totdel;
namespace db
{
class Table;
}

// What the refresh puts on the card, in Windows-1251. The window keeps the
// report buttons disabled until their commands exist.
struct totdeliview {
    std::string otdel; // the combo text: OTDEL as stored
    std::string caption;
    int32_t podcount = 0;
    bool selected = false;  // "Избран"
    bool prevsheet = false; // "Предотделен лист": OTDEL without "*"
    bool editcommands = false; // "Нов", "Изтриване", "Преномериране": the project is writable
};

// The enabling of "Първи", "Предишен", "Следващ", "Последен".
struct tnavenabling {
    bool first = true, prior = true, next = true, last = true;
    bool operator==(const tnavenabling &) const = default;
};

class totdelicard
{
  public:
    enum tmove { mvfirst, mvprior, mvnext, mvlast };

    // Positions the compartment table on the compartment (trimmed, right-aligned
    // in 5), or on its first row for a blank one; a compartment that is not
    // there leaves the table where it was. map may be null (no map to follow);
    // writable is the map file's project flag.
    totdelicard(T_DMData &data, T_dmNom *nom, tafile *map, const std::string &otdel, bool writable);
    ~totdelicard();
    totdelicard(const totdelicard &) = delete;
    totdelicard &operator=(const totdelicard &) = delete;

    db::Table *otdeli() const { return otdeli_; }
    db::Table *otpod() const { return otpod_; }
    tafile *map() const { return map_; }
    // Every OTDEL of the compartment table in table order, read again (the
    // card reads them when it opens).
    std::vector<std::string> fillcb();
    const std::vector<std::string> &names() const { return names_; }
    // OTDEL of the current row; empty without rows.
    std::string currentotdel() const;
    // "държавна ловно стопанство" or "държавно горско стопанство".
    const std::string &kindtext() const { return kindtext_; }
    bool hasrows() const;

    // Shows the current row: the view, the compartment shown on the map, the
    // last compartment remembered.
    totdeliview otdeliscroll();
    // Before a move or a close (not OK): the selected flag goes to the map's
    // current compartment; a changed row asks whether to keep it. False keeps
    // the card on the row.
    bool otdelibeforescroll(bool selected);
    // Navigation: asks first, moves and gives the new enabling; false (and the
    // enabling unchanged) when the question was cancelled.
    bool move(tmove how, bool selected, tnavenabling &enabling);
    // The combo: its text remembered on entry, a pick or a leave looks the
    // text (or the remembered one, when blank) up among the compartments
    // fillcb gave. True when the card moves to another compartment: the row
    // it leaves is kept without a question. Staying writes nothing.
    void comboenter(const std::string &text) { combotext_ = text; }
    bool combopick(const std::string &text);
    // The selected flag of the map's current compartment (on close and destroy).
    void writeselected(bool selected);
    // "Запис": the row's changes are kept.
    void save();
    // The compartment alone shown on the map.
    void showonmap();

    // The row's own fields. Edits go to the table's edit buffer and reach
    // the file when the card moves or closes; only while the project may be
    // edited. A value the table refuses is reported and the field keeps what
    // the row holds.
    bool editable() const;
    std::string fieldtext(const char *field) const;
    bool setfield(const char *field, const std::string &text);
    // The names of the codes: the territory kind from the nomenclature, the
    // forest-management unit from the project's unit table.
    std::string vtname(const std::string &code) const;
    std::string tuname(const std::string &code) const;

    // What the unit chooser reaches: the card's modules and project.
    tnomsources nomsources() const;
    // The compartment of the sub-compartment list's row (right-aligned in
    // 5) and its POD; false without a row.
    bool podof(int row, ttablemodel &model, std::string &otdel, std::string &pod) const;

    // The last compartment a card showed in this run.
    static std::string &lastotdel();

    // "Нов", "Изтриване", "Преномериране" with the number asked already (a
    // blank one for a delete): the row left as the user had it first (false
    // when the question was cancelled), then the change, then the table
    // reopened on the compartment to show (the new one after "Нов" and
    // "Преномериране"). A refusal of the tables is reported and the card
    // shows what they hold.
    bool newotdel(const std::string &otdel, bool selected);
    bool deleteotdel(bool selected);
    bool renameotdel(const std::string &otdel, bool selected);

  private:
    // The table read again, on the compartment when it is there.
    void reopen(const std::string &otdel);
    tprojectplace place() const;
    // Writes the edit buffer; a refused write is reported and the row left as it was.
    void postedits();
    void undoeditotdel();

    T_DMData &data_;
    T_dmNom *nom_;
    tafile *map_;
    bool writable_;
    db::Table *otdeli_ = nullptr;
    db::Table *otpod_ = nullptr;
    std::string kindtext_;
    std::string combotext_;
    std::vector<std::string> names_;
    // The row's edits, written when the card moves or closes with them confirmed.
    trowedit edits_;
};

class TfOtdeli : public QDialog
{
  public:
    // Create: the card over the program's data modules; shown modally and
    // freed by the caller.
    TfOtdeli(QWidget *owner, tafile &map, const std::string &otdel);
    // The same over given modules (tests).
    TfOtdeli(QWidget *owner, T_DMData &data, T_dmNom *nom, tafile *map, const std::string &otdel,
             bool writable);
    ~TfOtdeli() override;

    totdelicard &card() { return *card_; }
    ttablemodel &model() { return *model_; }
    static tformparams &placement();

    void otdeliscroll();
    void runcardreport(uint8_t number);
    void BitBtn11Click(); // "Първи"
    void BitBtn12Click(); // "Предишен"
    void BitBtn13Click(); // "Следващ"
    void BitBtn14Click(); // "Последен"
    void ComboBox1Click();
    void ComboBox1Exit();
    void DBGrid1DblClick();
    void Button1Click(); // "Изход"
    void Button3Click(); // "Извеждане отдел"
    void Button4Click(); // "Схема"
    void SpeedButton1Click(); // KML
    totdel *mapcompartment() const;
    void Button9Click(); // "Запис"
    void Button6Click(); // "Нов"
    void Button7Click(); // "Изтриване"
    void Button8Click(); // "Преномериране"

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void build();
    void setnavigation(const tnavenabling &enabling);
    void navigate(int how);
    // The combo filled again and the row shown, after a command.
    void refill();
    // The code edits' texts into the row, as when they are left.
    void commitedits();
    void showfields();
    // A code edit left: the typed value into the row, its name beside it.
    void fieldexit(QLineEdit *edit, const char *field);

    std::unique_ptr<totdelicard> card_;
    ttablemodel *model_ = nullptr;
    bool firstshow_ = true;
    bool closing_ = false;

    QComboBox *ComboBox1;
    QLineEdit *DBEdit1; // AREA
    QLineEdit *DBEdit2; // XA
    QLineEdit *DBEdit5; // VT
    QLineEdit *DBEdit6; // TU
    QLineEdit *DBEdit7; // SL
    QLineEdit *Edit1;   // the count
    QLineEdit *vtname_, *tuname_;
    QCheckBox *CheckBox1; // "Избран"
    QTableView *DBGrid1;
    QPushButton *BitBtn11, *BitBtn12, *BitBtn13, *BitBtn14;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button6, *Button7, *Button8, *Button9, *Button10;
    QPushButton *SpeedButton1, *SpeedButton2;
};

// The card on the compartment (Windows-1251) of the map file's project, over
// the program's data modules pointed at it; shown modally and freed.
void showotdelcard(QWidget *owner, tafile &map, const std::string &otdel);
