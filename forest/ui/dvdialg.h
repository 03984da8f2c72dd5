// The growth-table dialog: the stock, yield and height-diameter tables behind
// the check of a species row, each on its own tab with the row of the species
// row's own value selected. What the grids and the caption show is worked out
// without widgets (dvtables), so that it can be checked case by case.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QPushButton;
class QTabWidget;
class QTableWidget;
class tpageformparams;

// The results of the species row's last check that the tables are shown for.
struct tdvinputs {
    int32_t stocktable = 0; // 0 when the species group and origin have none
    int32_t yieldtable = 0; // 0 when none
    double h = 0;           // mean height, m
    int32_t d = 0;          // diameter, cm
    int32_t w = 0;          // age, years
    int32_t p = 0;          // density, tenths
    int32_t u = 0;          // share, tenths
    int32_t pr = 0;         // origin code
    int32_t group = 0;      // species group; not shown
};

// One grid's texts (Windows-1251): the header, the rows under it and the row
// selected among them, -1 for none.
struct tdvgrid {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    int selected = -1;
};

struct tdvtables {
    std::string caption;
    tdvgrid stock, yield, height;
};

// The height-diameter table (1-17) shown for a stock table; 0 for none.
int32_t dvhdtable(int32_t stocktable);
// The caption: the yield table's species and the origin's name in the
// nomenclature module (the module's table NPROIZ).
std::string dvcaption(const tdvinputs &in);
tdvgrid dvstockgrid(const tdvinputs &in);
tdvgrid dvyieldgrid(const tdvinputs &in);
tdvgrid dvheightgrid(const tdvinputs &in);
tdvtables dvtables(const tdvinputs &in);

class TDVDlg : public QDialog
{
  public:
    TDVDlg(QWidget *owner, const tdvinputs &inputs);

    // Shows the dialog modally; true when it was closed with OK. Nothing is
    // changed either way.
    static bool Execute(QWidget *owner, const tdvinputs &inputs);
    // The placement section "fdvdlg": position, size, state and the page shown.
    static tpageformparams &placement();

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    QTabWidget *PageControl1;
    QTableWidget *StringGrid1;
    QTableWidget *StringGrid2;
    QTableWidget *StringGrid3;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *HelpBtn;
};

// What the species-row dialog calls with the results of its last check.
bool showdvdialog(QWidget *owner, const tdvinputs &inputs);
