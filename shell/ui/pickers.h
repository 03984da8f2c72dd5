// The current type of each kind of new map element and the pickers that
// choose it (number field, type list, the sign grids), the lists of the
// active window's map and cadastral files and the land-district window.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QComboBox;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QToolBar;
class QToolButton;
class ttoolbarhost;

// The current types, program-wide and not stored; the map window's drawing
// commands, the element dialogs and the options dialog read and set them too.
struct tedittypes {
    int signtype = 2; // 0..1510
    int texttype = 2; // 0..250
    int linetype = 2; // 0..255
    int drobtype = 1; // 0..10

    void reset() { *this = tedittypes{}; }
};
tedittypes &edittypes();

enum class tpickerkind { sign, text, line, drob };

// The automatic signs: sign drawn and command forwarded, by cell.
struct tautosign {
    int sign;
    int command;
};
inline constexpr std::array<tautosign, 15> autosigntable{{{37, 57},
                                                          {38, 58},
                                                          {138, 55},
                                                          {139, 52},
                                                          {140, 53},
                                                          {141, 54},
                                                          {146, 51},
                                                          {151, 56},
                                                          {202, 64},
                                                          {203, 65},
                                                          {476, 59},
                                                          {477, 60},
                                                          {478, 61},
                                                          {479, 62},
                                                          {488, 63}}};
inline constexpr int autosigncells = 8;

// A grid of signs in 24-pixel cells; the current cell is drawn white on black.
class tsigngrid : public QWidget
{
  public:
    static constexpr int cellsize = 24;
    // signs: the sign of each cell, in order; zoom: of the drawing inside a cell.
    tsigngrid(std::vector<int> signs, int fixedcolumns, float zoom, QWidget *parent);
    int columns() const;
    int rows() const;
    int currentcell() const { return current_; }
    void setcurrentcell(int cell);
    // The cell under a point of the widget, or -1.
    int cellat(const QPoint &point) const;
    int cellsign(int cell) const;
    int cellcount() const { return int(signs_.size()); }
    // Makes columns follow the width (the sign window's grid).
    void recompute();

    // A click on a cell, and the mouse moved to another cell (-1 outside).
    std::function<void(int cell)> clicked;
    std::function<void(int cell)> hovered;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    std::vector<int> signs_;
    int fixedcolumns_;
    float zoom_;
    int columns_ = 1;
    int current_ = 0;
    int hovered_ = -1;
};

// The pickers of one main window. Their widgets are put into the bars and
// tool windows by ttoolbars.
class tpickers : public QObject
{
  public:
    explicit tpickers(ttoolbarhost &host);
    ~tpickers() override;

    // The number field and type list of a kind.
    QLineEdit *numberfield(tpickerkind kind) const;
    QComboBox *typelist(tpickerkind kind) const;
    // The sign window's contents: its bar, the grid, and its two own buttons.
    QWidget *signwindowcontents() const;
    QToolBar *signbar() const;
    tsigngrid *signgrid() const;
    QAction *gridbutton() const;
    QAction *signtypebutton() const;
    tsigngrid *autosigngrid() const;
    QComboBox *mapfilelist() const;
    QComboBox *cadfilelist() const;
    QListWidget *districtlist() const;

    // Set by ttoolbars: the sign window, and the sign bar's "Нов" checked by a grid click.
    void setsignwindow(QDockWidget *window);
    void setnewsignitem(QAction *item);

    // (Re)fill the pickers; the sign picker only when the scale changed since its last build.
    void ZnakToolMakebuttons();
    void TextToolMakebuttons();
    void LineToolMakebuttons();
    void DrobToolMakebuttons();
    bool signsready() const { return signsready_; }
    double builtscale() const { return builtscale_; }

    void SetUzType(int number);
    void SetTextType(int number);
    void SetLineType(int number);
    void SetDrobType(int number);
    // Selects the item whose data is the number; nothing when it already is selected.
    static void Settype(QComboBox &list, int number);

    // Leaving a number field: selects the number's type or says the bound and
    // keeps the focus; false when the number was refused.
    bool numberentered(tpickerkind kind);
    // A click in the grids.
    void signgridclick(int cell);
    void autosignclick(int cell);
    // The grid button: hides or shows the grid, the window shrinking or growing by its height.
    void togglegrid();

    void fillcombofiles();

    // A list of the pickers or the map-file list is dropped down.
    bool droppeddown() const;

  private:
    class tlists;
    void fillnames(tpickerkind kind);
    void choose(tpickerkind kind, int index);
    void wiresignals();
    bool eventFilter(QObject *watched, QEvent *event) override;

    ttoolbarhost &host_;
    std::unique_ptr<tlists> lists_;
    QDockWidget *signwindow_ = nullptr;
    QAction *newsignitem_ = nullptr;
    double builtscale_ = 0;
    bool signsready_ = false;
    int gridheight_ = 0;
    bool filling_ = false;
    bool entering_ = false; // the bounds message takes the focus from the field
};

// The bounds message of a kind (Windows-1251) and its largest number.
std::string_view boundsmessage(tpickerkind kind);
int maxtype(tpickerkind kind);
