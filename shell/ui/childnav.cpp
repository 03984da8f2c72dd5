// Navigation of the map window: zooms, pans, the view history, the ten saved
// windows, the picture dragged while panning and the indicated rectangle.
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "shell/mapcommands.h"
#include "shell/settings.h"
#include "shell/ui/childwin.h"

#include <QInputDialog>
#include <QKeyEvent>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Delphi's "%W.2n": thousands separated by blanks, a decimal comma.
std::string formatn(double value, int width)
{
    // The magnitude is printed without its sign and split at the point, so the grouping below sees
    // digits only.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
    std::string whole(digits, std::strchr(digits, '.'));
    const std::string fraction = std::strchr(digits, '.') + 1;
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A blank goes in wherever the number of digits left is a multiple of three: for 1234567
        // that is at i = 1 (six left) and i = 4 (three left), giving "1 234 567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += whole[i];
    }
    // A negative value that rounds to zero gets no minus: -0.004 gives "0,00", not "-0,00".
    std::string text = (value < 0 && std::fabs(value) >= 0.005 ? "-" : "") + grouped + "," + fraction;
    // Short text is padded on the left and long text is never cut: 4567.891 at width 11 becomes "4
    // 567,89" with three blanks before it.
    if (int(text.size()) < width)
        text.insert(0, size_t(width) - text.size(), ' ');
    return text;
}

// Takes two opposite corners in whatever order they were indicated. Top receives the smaller y and
// Bottom the larger.
tfloatrect ordered(float x1, float y1, float x2, float y2)
{
    tfloatrect r;
    r.Left = std::min(x1, x2);
    r.Right = std::max(x1, x2);
    r.Top = std::min(y1, y2);
    r.Bottom = std::max(y1, y2);
    return r;
}

// Rounding of the one-number dialog: halves to the even number.
int32_t roundhalfeven(double value)
{
    // The result -1 matches no slot, so callers treat it as out of range. The limit also keeps the
    // conversion below within int32_t.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return -1;
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(value));
}

// The map point under the mouse stays at its pixel.
void zoomaboutcursor(trealcanvas &canvas, tfloatpoint cursor, float factor)
{
    // The zoom shifts the cursor's map point from pixel p1 to p2, and the pan takes it back by the
    // difference. If it went from x = 300 to x = 340, the pan is -40.
    const tdevicepoint p1 = canvas.todevice(cursor.x, cursor.y);
    canvas.zoom(factor);
    const tdevicepoint p2 = canvas.todevice(cursor.x, cursor.y);
    canvas.panpixels(p1.x - p2.x, p1.y - p2.y);
}

} // namespace

void TMDIChild::showextents(const tfloatrect &extents)
{
    // A paint under way is drawing the view about to be replaced, so it is told to stop before the
    // view changes.
    if (painting_)
        canvas_->setabort(true);
    canvas_->showrect(extents);
    redraw();
}

void TMDIChild::zoomrect(const tfloatrect &r)
{
    const tfloatrect o = ordered(r.Left, r.Top, r.Right, r.Bottom);
    // An empty rectangle has no scale to show it at.
    if (o.Right <= o.Left || o.Bottom <= o.Top)
        return;
    showextents(o);
}

void TMDIChild::zoomby(double factor)
{
    canvas_->zoom(float(factor));
    redraw();
}

bool TMDIChild::undozoom()
{
    // A negative history cursor means there is no earlier view to go back to.
    if (canvas_->viewhistory().cursor() < 0)
        return false;
    canvas_->zoomback();
    redraw();
    return true;
}

bool TMDIChild::redozoom()
{
    if (!canvas_->viewhistory().canredo())
        return false;
    canvas_->zoomforward();
    redraw();
    return true;
}

void TMDIChild::panby(float dx, float dy)
{
    canvas_->pan(dx, dy);
    redraw();
}

void TMDIChild::FormMouseWheelDown()
{
    zoomaboutcursor(*canvas_, cursor_, 1.3f);
    redraw();
}

void TMDIChild::FormMouseWheelUp()
{
    // The inverse of the factor used for wheel down, so one step each way returns to the same
    // scale, apart from rounding.
    zoomaboutcursor(*canvas_, cursor_, float(1 / 1.3));
    redraw();
}

bool TMDIChild::navigationkey(int key)
{
    const tfloatrect &w = canvas_->worldwindow();
    // Each key moves the view by half its size: in a window 1000 wide, Right goes 500 to the
    // right. The steps are taken before the pan, which changes the window they are measured from.
    const float hx = (w.Right - w.Left) / 2, hy = std::fabs(w.Bottom - w.Top) / 2;
    // The view's move; the window moves the other way under the canvas's pan.
    float mx = 0, my = 0;
    switch (key) {
    case Qt::Key_Left:
        mx = -hx;
        break;
    case Qt::Key_Right:
        mx = hx;
        break;
    case Qt::Key_Up:
        my = hy;
        break;
    case Qt::Key_Down:
        my = -hy;
        break;
    case Qt::Key_Home:
        mx = -hx;
        my = hy;
        break;
    case Qt::Key_End:
        mx = -hx;
        my = -hy;
        break;
    case Qt::Key_PageUp:
        mx = hx;
        my = hy;
        break;
    case Qt::Key_PageDown:
        mx = hx;
        my = -hy;
        break;
    case Qt::Key_Escape:
        // Esc also goes on to the command machine as a character.
        abortdraws();
        return false;
    default:
        return false;
    }
    canvas_->pan(-mx, -my);
    redraw();
    // The cursor's map point moves with the view, so it stays at the same pixel although the mouse
    // did not move. The command machine must be given the new point too, or a command in progress
    // would go on from the old one.
    cursor_.x += mx;
    cursor_.y += my;
    if (commands_) {
        commands_->setcursorpoint(cursor_);
        commands_->setmousepoint(cursor_.x, cursor_.y);
    }
    showcursorposition();
    return true;
}

void TMDIChild::showcursorposition()
{
    std::string system;
    // The sums are made in double, because adding a large origin in float would lose the decimals
    // shown.
    double x = cursor_.x, y = cursor_.y;
    if (curmap_) {
        if (validcoordsys(curmap_->csystem))
            system = coordsys(curmap_->csystem).shortname;
        if (shelloptions().fullcoord) {
            x += curmap_->originx;
            y += curmap_->originy;
        }
    }
    const int width = shelloptions().fullcoord ? 11 : 8;
    showstatus(0, formatn(x, width) + ",  " + formatn(y, width) + " " + system);
}

void TMDIChild::resetsavedwindows()
{
    // Every slot starts as the whole map, so showing one that was never saved shows the full
    // extents.
    if (curmap_)
        savedwindows_.fill(curmap_->extents);
}

void TMDIChild::savewindow(double number)
{
    // The number is remembered even when it fits none of the slots 0 to 9, since it is what the
    // next dialog offers.
    lastsaved_ = roundhalfeven(number);
    if (lastsaved_ >= 0 && lastsaved_ <= 9)
        savedwindows_[size_t(lastsaved_)] = canvas_->worldwindow();
}

void TMDIChild::showsavedwindow(double number)
{
    lastsaved_ = roundhalfeven(number);
    if (lastsaved_ < 0 || lastsaved_ > 9)
        return;
    // A slot never filled shows nothing new.
    zoomrect(savedwindows_[size_t(lastsaved_)]);
}

namespace
{

bool asknumber(QWidget *parent, int32_t offer, double &number)
{
    bool ok = false;
    // The dialog accepts decimals, which are rounded to a slot later: 3.7 means window 4. Its
    // range matches the limit in roundhalfeven.
    number = QInputDialog::getDouble(parent, fromwin("Въведете номер на прозорец"_w), QString(), offer, -1e9,
                                     1e9, 2, &ok);
    return ok;
}

} // namespace

void TMDIChild::N11Click()
{
    double number = 0;
    if (asknumber(this, lastsaved_, number))
        savewindow(number);
}

void TMDIChild::N12Click()
{
    double number = 0;
    if (asknumber(this, lastsaved_, number))
        showsavedwindow(number);
}

void TMDIChild::dragpicture(float x, float y)
{
    if (cached_.isNull())
        return;
    // The offset is measured from the fixed anchor each time and not added to the previous one, so
    // repeated mouse moves build up no error. An anchor at pixel 100 with the mouse at 130 gives
    // 30.
    const tfloatpoint anchor = commands_ ? commands_->anchor() : anchor_;
    const tdevicepoint now = canvas_->todevice(x, y), from = canvas_->todevice(anchor.x, anchor.y);
    // The uncovered strips are the background the expose fills first.
    dragoffset_ = QPoint(now.x - from.x, now.y - from.y);
    surface_->update();
}

bool TMDIChild::askwindow(const std::string &prompt, tfloatrect &rect)
{
    commands_->prompt(prompt.empty() ? std::string("Задайте прозорец"_w) : prompt);
    float x1 = cursor_.x, y1 = cursor_.y;
    bool ok = commands_->waitpoint(x1, y1, rbcross);
    // The second corner starts equal to the first, so the loop asks at least once. It asks again
    // while the corners share an x or a y: (10, 20) with (10, 50) has no width. A true result
    // therefore always comes with a rectangle that has an area.
    float x2 = x1, y2 = y1;
    while (ok && (x2 == x1 || y2 == y1))
        ok = commands_->waitpoint(x2, y2, rbrect);
    // The prompt is cleared whether or not the points were given; on a cancel the caller's
    // rectangle stays unchanged.
    commands_->prompt("");
    if (ok)
        rect = ordered(x1, y1, x2, y2);
    return ok;
}
