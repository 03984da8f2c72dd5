/*
 * Draws list and combo box items with line samples and symbols, sizes drop-down lists, and colours
 * the text of grid cells by the fields of their row. A delegate, or townerdrawcombo for its closed
 * box, prepares the painter and calls the item drawer it was given. The item drawers here lay the
 * background and set the pen first, then put text and sample on top; samples are made by the
 * engine's sample maker, and without one the text still appears. Grid cells are painted by Qt
 * itself, with a changed palette where the row calls for it.
 */
#include "foundation/ui/listhelpers.h"

#include "foundation/gobject.h"
#include "foundation/listsel.h"
#include "foundation/pointstore.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStylePainter>
#include <algorithm>

namespace
{
// Where the original took the active-caption colour; the palette's
// highlight is its counterpart here.
QColor activecaption(const QWidget &control)
{
    return control.palette().color(QPalette::Active, QPalette::Highlight);
}

// The text's top-left corner at (x, y).
void textout(QPainter &canvas, int x, int y, const QString &text)
{
    // drawText takes the baseline, so the ascent is added: a top of 10 and an ascent of 12 put the
    // baseline at 22.
    canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

// Background, then the text colour, as every item drawer starts. The
// rectangle's right edge lies just outside it, as the original's did.
void paintitembackground(QPainter &canvas, const QWidget &control, const QRect &rect, townerdrawstate state,
                         tcolor textcolour, std::optional<tcolor> backcolour)
{
    // A chosen item gets the highlight and white text whatever colours the caller passes. Without
    // a backcolour any other item keeps what is already behind it.
    const bool chosen = selectedfocused(state);
    if (rect.x() + rect.width() > 0) {
        if (chosen)
            canvas.fillRect(rect, activecaption(control));
        else if (backcolour)
            canvas.fillRect(rect, qcolor(*backcolour));
    }
    canvas.setPen(chosen ? QColor(Qt::white) : qcolor(textcolour));
}

// The width counts from the rectangle's left edge, while the box starts 2 pixels in: a rectangle
// at 0, 0 with height 16 and a width of 52 give 2, 0, 52, 16. The bottom is top plus height
// because QRect::bottom() is one less.
tdevicerect samplebox(const QRect &rect, int width)
{
    return tdevicerect{rect.left() + 2, rect.top(), rect.left() + width, rect.top() + rect.height()};
}

// Not-xor keeps a line sample visible on the selection colour.
void drawsample(QPainter &canvas, const tdevicerect &box, const tfloatrect &world, bool notxor,
                const std::function<void(trealcanvas &)> &draw)
{
    // The inner block ends the life of both canvases before restore, so the painter's state is put
    // back only after they are done with it.
    canvas.save();
    {
        tqpaintcanvas device(&canvas);
        trealcanvas world_canvas(&device, box, world);
        world_canvas.zoom(1.1f);
        if (notxor)
            device.setpenmode(pmNotXor);
        draw(world_canvas);
        device.flush();
    }
    canvas.restore();
}

void drawsign(QPainter &canvas, int index, const QRect &rect)
{
    tsamplemaker *maker = samplemaker();
    // The index is narrowed to uint16_t below; without the range test 65536 would draw symbol 0.
    if (!maker || index < 0 || index > 0xFFFF)
        return;
    const std::unique_ptr<tgobject> sign = maker->newsign(uint16_t(index));
    // A number without a symbol has no box to show.
    if (!sign || sign->bounds.isempty())
        return;
    const bool &abort = maker->paintabort();
    drawsample(canvas, samplebox(rect, 32), sign->bounds, false,
               [&](trealcanvas &world) { sign->DrawColour(abort, world, 0); });
}
} // namespace

// Qt has a flag for enabled and the od flags one for disabled, hence the negated last test.
townerdrawstate drawstate(const QStyleOptionViewItem &option)
{
    townerdrawstate state = 0;
    if (option.state & QStyle::State_Selected)
        state |= odSelected;
    if (option.state & QStyle::State_HasFocus)
        state |= odFocused;
    if (!(option.state & QStyle::State_Enabled))
        state |= odDisabled;
    return state;
}

void drawcomboitem(QPainter &canvas, const QComboBox &combo, int index, const QRect &rect,
                   townerdrawstate state, tcolor textcolour, tcolor backcolour)
{
    paintitembackground(canvas, combo, rect, state, textcolour, backcolour);
    textout(canvas, rect.left(), rect.top(), combo.itemText(index));
}

// The line type is the item's data, not its row; an item without data counts as type 0. The text
// starts at 54, just past the sample box that ends at 52.
void drawlinetypeitem(QPainter &canvas, const QComboBox &combo, int index, const QRect &rect,
                      townerdrawstate state, tcolor textcolour, tcolor backcolour)
{
    paintitembackground(canvas, combo, rect, state, textcolour, backcolour);
    textout(canvas, rect.left() + 54, rect.top(), combo.itemText(index));
    tsamplemaker *maker = samplemaker();
    const int type = combo.itemData(index).toInt();
    // Types are passed on as uint8_t, so 256 would become 0 without this test.
    if (!maker || type < 0 || type > 255)
        return;
    const float scale = enginevars().mapscale;
    tfloatrect world = maker->linesamplerect(uint8_t(type));
    // The margins follow the map scale: at 1000 they are 10 and 1.
    world.inflate(scale / 100, scale / 1000);
    // Declared before the line, so that it is destroyed after the object made with it.
    tpointstore store;
    const float middle = (world.Top + world.Bottom) / 2;
    std::unique_ptr<tgobject> line =
        maker->newtwopointline(store, uint8_t(type), world.Left, middle, world.Right, middle);
    if (!line)
        return;
    // The line's bounds are set to the widened rectangle, the same one that drawsample maps to the
    // sample box.
    line->bounds = world;
    const bool &abort = maker->paintabort();
    drawsample(canvas, samplebox(rect, 52), world, selectedfocused(state),
               [&](trealcanvas &w) { line->Draw(abort, w); });
}

// The row is also the symbol number here, so the items must stand in symbol order. The text starts
// at 34, past the sample box that ends at 32.
void drawsignitem(QPainter &canvas, const QComboBox &combo, int index, const QRect &rect,
                  townerdrawstate state, tcolor textcolour, tcolor backcolour)
{
    paintitembackground(canvas, combo, rect, state, textcolour, backcolour);
    drawsign(canvas, index, rect);
    textout(canvas, rect.left() + 34, rect.top(), combo.itemText(index));
}

// For lists whose row is the symbol number; the overload below takes the two separately.
void drawsignlistitem(QPainter &canvas, const QListWidget &list, int index, const QRect &rect,
                      townerdrawstate state, tcolor textcolour)
{
    drawsignlistitem(canvas, list, index, index, rect, state, textcolour);
}

void drawsignlistitem(QPainter &canvas, const QListWidget &list, int index, int sign, const QRect &rect,
                      townerdrawstate state, tcolor textcolour)
{
    paintitembackground(canvas, list, rect, state, textcolour, std::nullopt);
    drawsign(canvas, sign, rect);
    const QListWidgetItem *item = list.item(index);
    // item() gives null for a row outside the list, and an empty text is drawn then.
    textout(canvas, rect.left() + 34, rect.top(), item ? item->text() : QString());
}

void fitcombodropdown(QComboBox &combo)
{
    // The measured width is kept in the Tag property. A value set beforehand wins, and a later
    // call reuses it even if the items have changed; setting Tag to 0 has it measured again.
    int width = combo.property("Tag").toInt();
    if (width == 0) {
        const QFontMetrics metrics(combo.font());
        for (int i = 0; i < combo.count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(combo.itemText(i)));
        width += 20;
        combo.setProperty("Tag", width);
    }
    combo.view()->setMinimumWidth(width);

    int itemheight = combo.count() > 0 ? combo.view()->sizeHintForRow(0) : 0;
    // An empty list has no row to measure. The font height takes over, which also keeps zero out
    // of the divisions below.
    if (itemheight <= 0)
        itemheight = QFontMetrics(combo.font()).height();
    const QScreen *screen = combo.screen();
    const int screenheight = screen ? screen->geometry().height() : 0;
    const int top = combo.mapToGlobal(QPoint(0, 0)).y();
    // Takes the larger of the row counts below and above the box. With a screen height of 1080,
    // the box at 900 and rows of 20, that is 180 / 20 - 2 = 7 below and 900 / 20 - 1 = 44 above,
    // so 44.
    int rows = (screenheight - top) / itemheight - 2;
    rows = std::max(rows, top / itemheight - 1);
    // A box at the very edge of a small screen still shows one row.
    combo.setMaxVisibleItems(std::max(rows, 1));
}

void fillscalecombo(QComboBox &combo, bool emptyfirst)
{
    combo.clear();
    if (emptyfirst)
        combo.addItem(QString());
    // Scale texts are numbered from 1. With the empty item first, the combo index equals the scale
    // index; without it, it is one less.
    for (int i = 1; i <= maxscaleindex; ++i)
        combo.addItem(fromwin(scaleitemtext(i)));
}

townerdrawdelegate::townerdrawdelegate(titemdrawer drawer, int itemheight, QObject *parent)
    : QStyledItemDelegate(parent), drawer_(std::move(drawer)), itemheight_(itemheight)
{
}

void townerdrawdelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    if (!drawer_) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The drawers change the pen and may change more; save and restore keep that from the items
    // painted next.
    painter->save();
    painter->setFont(option.font);
    drawer_(*painter, index.row(), option.rect, drawstate(option));
    painter->restore();
}

QSize townerdrawdelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A height of 0 or less leaves the one Qt works out.
    if (itemheight_ > 0)
        size.setHeight(itemheight_);
    return size;
}

void setownerdraw(QAbstractItemView &view, titemdrawer drawer, int itemheight)
{
    // setItemDelegate doesn't delete the delegate it replaces. The old one goes only if this view
    // is its parent, since others may share it, and deleteLater waits until control is back in the
    // event loop.
    QAbstractItemDelegate *old = view.itemDelegate();
    view.setItemDelegate(new townerdrawdelegate(std::move(drawer), itemheight, &view));
    if (old && old->parent() == &view)
        old->deleteLater();
}

void townerdrawcombo::setitemdrawer(titemdrawer drawer, int itemheight)
{
    // Copied here and moved below, because both need it: paintEvent for the closed box, the
    // delegate for the rows of the list.
    drawer_ = drawer;
    QAbstractItemDelegate *old = itemDelegate();
    setItemDelegate(new townerdrawdelegate(std::move(drawer), itemheight, this));
    if (old && old->parent() == this)
        old->deleteLater();
    update();
}

void townerdrawcombo::paintEvent(QPaintEvent *event)
{
    if (!drawer_) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style supplies just the frame and the arrow; the content of the field is left to the
    // drawer.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Lets a drawer tell the closed box from a row of the list. With the focus the box also counts
    // as selected.
    townerdrawstate state = odComboBoxEdit;
    if (hasFocus())
        state |= odSelected | odFocused;
    painter.save();
    painter.setFont(font());
    // Keeps a long text or a sample from running over the arrow.
    painter.setClipRect(field);
    drawer_(painter, currentIndex(), field, state);
    painter.restore();
}

namespace
{
// The colour function gets the row's fields and the present text colour and returns the colour to
// use; getting the same one back means the cell is painted as usual.
void drawcolouredcell(const QStyledItemDelegate &grid, QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index, const trowfields &fields,
                      tcolor (*colour)(const tfieldsource &, tcolor))
{
    if (!fields) {
        // The qualified name avoids virtual dispatch: tstatuscelldelegate::paint leads here, so a
        // virtual call would recurse without end.
        grid.QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int row = index.row();
    const tfieldsource source = [&](std::string_view field) { return fields(row, field); };
    const QColor current = option.palette.color(QPalette::Text);
    const tcolor before = rgbcolor(current.red(), current.green(), current.blue());
    const tcolor after = colour(source, before);
    if (after == before) {
        grid.QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The option is const, so the colours are changed in a copy that serves this cell alone.
    QStyleOptionViewItem coloured = option;
    coloured.palette.setColor(QPalette::Text, qcolor(after));
    // Selected cells take their text from this role and would otherwise lose the row's colour.
    coloured.palette.setColor(QPalette::HighlightedText, qcolor(after));
    grid.QStyledItemDelegate::paint(painter, coloured, index);
}
} // namespace

void drawdatatypecell(const QStyledItemDelegate &grid, QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index, const trowfields &fields)
{
    drawcolouredcell(grid, painter, option, index, fields, datatypecolor);
}

void drawstatuscell(const QStyledItemDelegate &grid, QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index, const trowfields &fields)
{
    drawcolouredcell(grid, painter, option, index, fields, statuscolor);
}

tstatuscelldelegate::tstatuscelldelegate(tkind kind, trowfields fields, QObject *parent)
    : QStyledItemDelegate(parent), kind_(kind), fields_(std::move(fields))
{
}

void tstatuscelldelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // Any kind other than datatype is coloured by status.
    if (kind_ == datatype)
        drawdatatypecell(*this, painter, option, index, fields_);
    else
        drawstatuscell(*this, painter, option, index, fields_);
}
