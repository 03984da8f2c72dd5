// The property search window: criteria of a land district's properties, the
// search on a worker thread behind the wait box, the properties found, and
// marking them on the map.
#pragma once

#include "cadastre/register/cadsearch.h"

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class T_dmCadData;
class tafile;
class tmapchild;
class tpageformparams;
namespace cadfiles
{
class tafilec;
}

class TfSearchALL : public QDialog
{
  public:
    // For the map file and its current cadastral file, whose district the
    // data module serves.
    TfSearchALL(tmapchild &owner, tafile &map, T_dmCadData &data);
    ~TfSearchALL() override;

    // "Търсене".
    void search();
    // Marks (1) or unmarks (0) the properties found on the cadastral file.
    void markresults(int mark);
    const std::vector<tfoundproperty> &results() const { return results_; }
    // The criteria as the edits hold them.
    tpropertycriteria criteria() const;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *zemlcombo = nullptr;
    QLineEdit *fromedit = nullptr, *toedit = nullptr;
    QLineEdit *ntpedit = nullptr, *ntpname = nullptr, *ntpnewedit = nullptr, *ntpnewname = nullptr;
    QLineEdit *vtedit = nullptr, *vtname = nullptr, *vtnewedit = nullptr, *vtnewname = nullptr;
    QLineEdit *vsedit = nullptr, *wastedit = nullptr;
    QComboBox *vslist = nullptr, *wastlist = nullptr;
    QLineEdit *mesedit = nullptr, *mesname = nullptr;
    QLineEdit *streetedit = nullptr, *streetname = nullptr, *numberedit = nullptr;
    QLineEdit *oldnumberedit = nullptr, *oldparceledit = nullptr, *oldquarteredit = nullptr;
    QLineEdit *categoryedit = nullptr;
    QComboBox *datatypelist = nullptr;
    QPushButton *searchbutton = nullptr, *editbutton = nullptr, *exitbutton = nullptr;
    QTableWidget *grid = nullptr;
    QLabel *countlabel = nullptr;
    QAction *markaction = nullptr, *unmarkaction = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    static tpageformparams &placement();
    void build();
    void filllists();
    void fillzemls();
    void zemlchanged(int index);
    void clearresults();
    void showresults(bool former);
    void currentrowchanged();
    // The name texts of the edits, on leaving them.
    void leavecode(QLineEdit *edit);
    // The nomenclature picker of the mode for a code edit.
    void pick(QLineEdit *edit, int32_t mode);
    // "Редакция": the property card of the current result.
    void editcurrent();

    tmapchild &owner_;
    tafile &map_;
    T_dmCadData &data_;
    cadfiles::tafilec *file_ = nullptr;
    std::string folder_, ekatte_;
    std::vector<tfoundproperty> results_;
    bool shownonce_ = false;
    // The first column of the grid's current row has a value.
    bool hasresult_ = false;
};
