// The cadastral nomenclature picker: one code table of the program folder or
// one register table of the land district in a read-only grid, found by code,
// by name or by typing, handed back as the chosen code and name. Also the
// search-history lists that the register's forms drop below their boxes.
#pragma once

#include <QDialog>
#include <QListWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class T_dmCadData;
class tformparams;
namespace cadfiles
{
class tafilec;
}
namespace db
{
class Table;
}

// Puts a text at the top of a history of at most 15 texts, newest first: a
// full history first loses its oldest text; a text it already holds is not
// added again (exact comparison).
void addelement(std::vector<std::string> &history, const std::string &text);

// The placement of a form of the register in the settings file's list; made
// on first use.
tformparams &formplacement(const std::string &section);

// A stored value as the register's boxes and grids show it: numbers without
// their padding, dates as dd.mm.yyyy, logical values as T or F.
std::string fieldvalue(const db::Table &table, int field);

// A history list dropped below its box: as high as its texts, hidden again
// when one is clicked (the box takes it) or when the list loses the focus.
class thistorydrop : public QListWidget
{
  public:
    thistorydrop(QWidget *parent, QLineEdit *box);

    void setitems(const std::vector<std::string> &texts);
    std::vector<std::string> items() const;
    // Drops the list, or hides it when it is down; an empty list stays hidden.
    void drop();
    // Called with the clicked text after the box took it.
    std::function<void(const std::string &)> picked;

  protected:
    void focusOutEvent(QFocusEvent *event) override;

  private:
    QLineEdit *box_;
};

class TfSearchCad : public QDialog
{
  public:
    // The picker of the mode over the cadastral file's current district; the
    // plan is used by the plans-and-orders mode only.
    TfSearchCad(QWidget *owner, int32_t mode, cadfiles::tafilec *file, const std::string &plan,
                T_dmCadData &data);
    ~TfSearchCad() override;

    // Set by OK, read by the caller after the modal run.
    std::string chosencode, chosenname;

    // "Търсене".
    void bSearchClick();
    // OK: the chosen row's code and name, then the modal run ends.
    void Button6Click();
    // A click on the title of a grid column.
    void InfoGridTitleClick(int column);

    // The histories of the code and the name boxes, shared by every picker.
    static std::vector<std::string> &codehistory();
    static std::vector<std::string> &namehistory();

    int32_t mode() const { return mode_; }
    // The grid's table; null for a query-backed mode.
    db::Table *table() const { return table_; }
    const std::string &codefieldname() const { return codefield_; }
    const std::string &namefieldname() const { return namefield_; }

    QWidget *toppanel = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton8 = nullptr;
    QPushButton *bSearch = nullptr, *Button6 = nullptr, *Button7 = nullptr;
    thistorydrop *ListBox1 = nullptr, *ListBox2 = nullptr;
    QTableWidget *InfoGrid = nullptr;
    QLabel *StatusBar1 = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    struct tcolumn {
        std::string field, title;
    };
    struct trowdata {
        uint32_t recno = 0;              // tables: the record; queries: 0
        std::vector<std::string> values; // raw values by fieldnames_
        std::vector<std::string> shown;  // one per column
    };

    void build();
    void bind();
    void fillgrid();
    void loadquery(const std::string &sql);
    void selectrow(int row);
    int currentrowindex() const;
    std::string rawvalue(int row, const std::string &field) const;
    void selecttag(const std::string &field);
    void search(const std::string &code, const std::string &name);
    std::string searchsql(const std::string &egn, const std::string &name);
    std::string searchplan(const std::string &number, const std::string &date);
    void searchchar(QChar typed);
    void FormHide();
    void FormClose();
    std::string plansql(const std::string &order) const;

    int32_t mode_;
    cadfiles::tafilec *file_;
    T_dmCadData &data_;
    std::string title_;
    std::string component_; // the data set of the mode
    bool cad_ = false;      // a data set of the district's module
    bool query_ = false;    // query-backed: rows read by a statement
    std::string codeof_, nameof_;
    db::Table *table_ = nullptr;
    std::string savedindex_;
    uint32_t savedrecno_ = 0;
    std::vector<tcolumn> columns_;
    std::vector<std::string> fieldnames_;
    std::vector<trowdata> rows_;
    std::string codefield_, namefield_;
    bool sortflags_[4] = {false, false, false, false};
    std::string plan_;
    bool hidden_ = false;
    // The last click in the grid was on a title: a following double-click picks nothing.
    bool titleclicked_ = false;
};

// Makes the picker the register's nomenclature picker, over the data module.
void installnomenclaturepicker(T_dmCadData &data);
