// The tabs "Координати", "Сечения с имоти" and "Грешки за подотдела" of the
// sub-compartment card: the boundary points of the row's contour, the row's
// intersections with cadastral properties and the check's findings of the
// row, all read-only. tpodextras reads them without widgets; tpodextratabs
// is the card's group of pages over it.
#pragma once

#include "exports/datasetxls.h"
#include "forest/ui/podcardtab.h"
#include "forest/ui/podotdeli.h"
#include "forest/ui/projectsql.h"
#include "mapdoc/paint/contourpaint.h"
#include "project/findings/errors.h"

#include <QMetaObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QCheckBox;
class QPushButton;
class QTableView;
class QTabWidget;
class tpodrowsmodel;
class tpodpointsmodel;

// A row of the intersection table with its shown texts (Windows-1251).
struct tserow {
    std::string otdel, pod, ekatte, ntp, vt, vs;
    int32_t masiv = 0, imot = 0;
    double area = 0, plost = 0;
    // Lookups and the cadastral number.
    std::string zemname, cadnum, ntpname, vsname, vtname;
};

// A finding of the row as the error table holds it, ERRTYPE as stored.
struct terrview {
    terror finding;
    int32_t errtype = 0;
};

// "Кад. номер": region and property with building 0, dotted.
std::string secadnumber(int32_t masiv, int32_t imot);
// Drawn in red: the row's property is named by a finding 250 to 253.
bool isfindingproperty(const tserow &row, const std::vector<tfindingproperty> &properties);
// The property a finding 250 to 253 names in SPARA, the property part whole
// (properties run to four digits); none for another code or an unreadable text.
std::optional<tfindingproperty> findingproperty(const terror &finding);
// The count label: "Бр. грешки: n".
std::string errcounttext(int64_t count);

// The data rows of a point grid as the clipboard takes them: the four
// columns joined by a tab, each line ended by CR LF; empty while the current
// row is the header.
std::string pointsclipboard(const tpointsgrid &grid, int32_t currentrow);
// "Координати на точки за отдел ... подотдел номер ...".
std::string pointstitle(const std::string &otdel, const std::string &pod);
// The workbook of the points: its default name (project code, "o", the
// compartment, "p", the sub-compartment, "coor") and its title, each "*" of
// the compartment and sub-compartment made a blank.
std::string pointsxlsname(const std::string &code, const std::string &otdel, const std::string &pod);
std::string pointsxlstitle(const std::string &otdel, const std::string &pod, const std::string &enterprise);
// The intersection rows as the workbook's dataset, the grid's columns in order.
exports::tdataset sedataset(const std::vector<tserow> &rows);

class tpodextras
{
  public:
    // The project's folder and code, and the map's error table (engine name).
    tpodextras(tprojectplace place, std::string errtable);
    // Over the map file's folder.
    explicit tpodextras(const tafile &map);

    // Reopens the intersections of the compartment (right-aligned in 5) and
    // the sub-compartment; blank ones leave the rows as they were. A table
    // that cannot be read is raised to the caller with the rows cleared.
    void setcad(const std::string &otdel, const std::string &pod);
    // Reopens the findings; without the error table the rows stay as they
    // were and the label says so.
    void seterr(const std::string &otdel, const std::string &pod);

    bool seopen() const { return seopen_; }
    const std::vector<tserow> &serows() const { return serows_; }
    bool erropen() const { return erropen_; }
    const std::vector<terrview> &errrows() const { return errrows_; }
    const std::string &errlabel() const { return errlabel_; }

  private:
    // The rows of a table by compartment and sub-compartment as the table
    // compares them, with the stamp of the file they were read from.
    template <typename T> struct tcache {
        bool loaded = false;
        std::string stamp;
        std::map<std::pair<std::string, std::string>, std::vector<T>> rows;
        const std::vector<T> *find(const std::string &otdel, const std::string &pod) const;
    };

    tprojectplace place_;
    std::string errtable_;
    tcache<tserow> secache_;
    tcache<terrview> errcache_;
    bool seopen_ = false, erropen_ = false;
    std::vector<tserow> serows_;
    std::vector<terrview> errrows_;
    std::string errlabel_;
};

class tpodextratabs : public tpodcardtabs
{
  public:
    explicit tpodextratabs(tpodcardcontext &context);
    ~tpodextratabs() override;

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;
    void show(const tpodcardrow &row) override;

    // Handlers of the form, by their published names.
    void CheckBox5Click();
    void CopytoClipboard1Click();
    void N9Click();
    void WORD1Click();
    void EXCEL1Click();
    // The buttons beside the grid do what the menu's items do.
    void Button15Click() { EXCEL1Click(); }
    void Button16Click() { WORD1Click(); }
    void Button24Click();

  private:
    void setcad();
    void seterr();
    void showcurrent();
    void fillpoints();
    QWidget *owner() const;

    tpodcardcontext &c_;
    tpodcardrow row_;
    std::unique_ptr<tpodextras> extras_;
    tpodpointsmodel *points_ = nullptr;
    tpodrowsmodel *se_ = nullptr, *err_ = nullptr;
    QTableView *StringGrid1 = nullptr, *DBGrid3 = nullptr, *DBGrid4 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QMenu *pmCoordinati = nullptr;
    QLabel *errcount_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QMetaObject::Connection pagechanged_;
    QWidget *cadpage_ = nullptr, *errpage_ = nullptr;
    // The row moved since the page's table was last read.
    bool cadstale_ = false, errstale_ = false;
};
