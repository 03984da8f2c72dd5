// Owner-drawn items of combo boxes and list boxes (a text in a colour, a
// line-type sample, a conventional sign), the drop-down that widens to its
// widest item, grid cells coloured by status fields and the scale list. The
// samples come from the map document through samplemaker() (foundation/listsel.h).
#pragma once

#include "foundation/devcanvas.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QAbstractItemView;
class QListWidget;
class QPainter;
class QRect;

// The draw state of an owner-drawn item.
enum townerdrawflag : unsigned {
    odSelected = 1,
    odGrayed = 2,
    odDisabled = 4,
    odChecked = 8,
    odFocused = 16,
    odDefault = 32,
    odComboBoxEdit = 64,
};
using townerdrawstate = unsigned;

// Both flags and nothing else: only then is an item painted as chosen.
inline bool selectedfocused(townerdrawstate state)
{
    return state == (odSelected | odFocused);
}
townerdrawstate drawstate(const QStyleOptionViewItem &option);

// The item-drawing routines; the canvas is the control's painter, its font the control's.
void drawcomboitem(QPainter &canvas, const QComboBox &combo, int index, const QRect &rect,
                   townerdrawstate state, tcolor textcolour, tcolor backcolour);
// The item's data holds the line type.
void drawlinetypeitem(QPainter &canvas, const QComboBox &combo, int index, const QRect &rect,
                      townerdrawstate state, tcolor textcolour, tcolor backcolour);
// The item's index is the sign number.
void drawsignitem(QPainter &canvas, const QComboBox &combo, int index, const QRect &rect,
                  townerdrawstate state, tcolor textcolour, tcolor backcolour);
void drawsignlistitem(QPainter &canvas, const QListWidget &list, int index, const QRect &rect,
                      townerdrawstate state, tcolor textcolour);
// For a list that holds only some signs: the item's own sign number.
void drawsignlistitem(QPainter &canvas, const QListWidget &list, int index, int sign, const QRect &rect,
                      townerdrawstate state, tcolor textcolour);

// The drop-down width is kept in the box's "Tag" property once measured.
void fitcombodropdown(QComboBox &combo);
void fillscalecombo(QComboBox &combo, bool emptyfirst);

// A control's item-drawing event.
using titemdrawer =
    std::function<void(QPainter &canvas, int index, const QRect &rect, townerdrawstate state)>;

// Hands every item of a view to the drawer; items are itemheight high when it is above 0.
class townerdrawdelegate : public QStyledItemDelegate
{
  public:
    townerdrawdelegate(titemdrawer drawer, int itemheight, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  private:
    titemdrawer drawer_;
    int itemheight_;
};
void setownerdraw(QAbstractItemView &view, titemdrawer drawer, int itemheight = 0);

// A combo box whose closed box is drawn by its drawer too (state odComboBoxEdit).
class townerdrawcombo : public QComboBox
{
  public:
    explicit townerdrawcombo(QWidget *parent = nullptr) : QComboBox(parent) {}
    void setitemdrawer(titemdrawer drawer, int itemheight = 0);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    titemdrawer drawer_;
};

// Grid cells. The fields of the model's row by name; nothing for a field the
// dataset lacks. An empty function means the grid is not a database grid.
using trowfields = std::function<std::optional<std::string>(int row, std::string_view field)>;
void drawdatatypecell(const QStyledItemDelegate &grid, QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index, const trowfields &fields);
void drawstatuscell(const QStyledItemDelegate &grid, QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index, const trowfields &fields);

class tstatuscelldelegate : public QStyledItemDelegate
{
  public:
    enum tkind { datatype, status };
    tstatuscelldelegate(tkind kind, trowfields fields, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

  private:
    tkind kind_;
    trowfields fields_;
};
