// The error list: the findings the checks wrote for a map, filtered by code
// and by error type, sorted, counted per code, and located on the map through
// the host that owns the map window.
#pragma once

#include "project/findings/errlist.h"

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class tafile;
class terrlistmodel;
class terrstatmodel;

class TfErrlist : public QDialog
{
  public:
    // The host may be null: then nothing can be located or shown on the map.
    TfErrlist(QWidget *parent, tafile &map, terrlisthost *host);
    ~TfErrlist() override;

    // The error table does not exist; the caller reports it and shows nothing.
    bool missingerrtable() const { return missingerrtable_; }

    // Until closed; hiding to show a finding does not end it.
    void runmodal();

    // What the tests and the caller look at.
    terrlist &list() { return *list_; }
    QTableView *grid() const { return DBGrid1; }
    QTableView *statgrid() const { return DBGrid2; }
    QComboBox *codes() const { return ComboBox1; }
    QCheckBox *allbox() const { return CheckBox1; }
    QCheckBox *errorsbox() const { return CheckBox2; }
    QCheckBox *possiblebox() const { return CheckBox3; }
    QLabel *countlabel() const { return Label2; }
    QLabel *totallabel() const { return Label3; }
    QPlainTextEdit *linebox() const { return RichEdit1; }
    QPushButton *locatebutton() const { return Button3; }
    QPushButton *propertybutton() const { return Button5; }
    QPushButton *printbutton() const { return Button2; }
    QPushButton *statprintbutton() const { return Button4; }

    // The handlers by their own names.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void ComboBox1Click();
    void DBGrid1TitleClick(int column);
    void Button3Click();
    void Button5Click();
    void N3Click();
    void Button2Click();
    void Button4Click();
    // Forgets what the instances of this run remember (for tests).
    static void resetmemory();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

  private:
    void printgrid(QTableView *grid, const std::string &name, const std::vector<int32_t> &sizes,
                   const std::string &defaultname);
    void FormShow();
    void FormHide();
    void FormDestroy();
    void filtererr();
    void fillerrcombo();
    void setlabels();
    void setcountlabel();
    void afterscroll();
    void refreshlist();
    int currentrow() const;
    int32_t chosencode() const;
    void setcurrentrow(int row);
    void updatecommands();

    tafile &map_;
    terrlisthost *host_;
    std::unique_ptr<terrlist> list_;
    bool missingerrtable_ = true;
    // Hidden while the map window shows a finding: not a real hide and show.
    bool locating_ = false;

    QTabWidget *pages_ = nullptr;
    QTableView *DBGrid1 = nullptr;
    QTableView *DBGrid2 = nullptr;
    terrlistmodel *listmodel_ = nullptr;
    terrstatmodel *statmodel_ = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button1 = nullptr;
    QMenu *popup_ = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
};

// The map window's error-list command: shows "Липсва файл с грeшки" when the
// map has no error table, else the list modally. False when nothing was shown.
bool showerrorlist(tafile &map, QWidget *parent, terrlisthost *host = nullptr);
