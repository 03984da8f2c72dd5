/*
 * Turns the engine's requests into modal Qt dialogs and gives back the result of the button
 * pressed. installmsgdlg() registers the asker, whose ask() sends choice requests to TFgetans and
 * has createmsgdlg() build a message box for the others. addbutton() stores each button's result
 * as a property on the button itself, and msgdlgresult() reads it back once the box has closed.
 */
#include "foundation/ui/msgdialog.h"

#include "foundation/ui/codepageqt.h"
#include "foundation/ui/getans.h"
#include "foundation/ui/readfile.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace
{

const char *resultproperty = "kvmodalresult";

// Used only when the request brings no title. mtCustom, or a value outside the enum, leaves the
// switch and gets the general caption.
QString caption(tmsgdlgtype type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Внимание");
    case mtError:
        return QStringLiteral("Грешка");
    case mtInformation:
        return QStringLiteral("Информация");
    case mtConfirmation:
        return QStringLiteral("Потвърдете");
    case mtCustom:
        break;
    }
    return QStringLiteral("Съобщение");
}

QMessageBox::Icon icon(tmsgdlgtype type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// One row per button: the button field is tested as a bit of the request's mask, and the table
// order decides which button counts as the first when a default is chosen.
struct tbuttondef {
    tmsgdlgbtn button;
    QString text;
    QMessageBox::ButtonRole role;
};

// In the order the dialog lays them out.
const tbuttondef buttondefs[] = {
    {mbYes, QStringLiteral("Да"), QMessageBox::YesRole},
    {mbNo, QStringLiteral("Не"), QMessageBox::NoRole},
    {mbOK, QStringLiteral("Добре"), QMessageBox::AcceptRole},
    {mbCancel, QStringLiteral("Отказ"), QMessageBox::RejectRole},
    {mbAbort, QStringLiteral("&Abort"), QMessageBox::RejectRole},
    {mbRetry, QStringLiteral("&Retry"), QMessageBox::AcceptRole},
    {mbIgnore, QStringLiteral("&Ignore"), QMessageBox::AcceptRole},
    {mbAll, QStringLiteral("&All"), QMessageBox::YesRole},
    {mbNoToAll, QStringLiteral("N&o to All"), QMessageBox::NoRole},
    {mbYesToAll, QStringLiteral("Yes to &All"), QMessageBox::YesRole},
    {mbHelp, QStringLiteral("&Help"), QMessageBox::HelpRole},
};

// The box owns the new button, so the returned pointer is good only as long as the box lives.
QPushButton *addbutton(QMessageBox &box, const tbuttondef &def)
{
    QPushButton *b = box.addButton(def.text, def.role);
    b->setProperty(resultproperty, buttonresult(def.button));
    return b;
}

// Puts the pointer back however the dialog ends.
class tcursorkeeper
{
  public:
    // The position is taken on construction, so the object must be made before the dialog appears.
    tcursorkeeper() : pos_(QCursor::pos()) {}
    ~tcursorkeeper() { QCursor::setPos(pos_); }
    // A copy would move the pointer a second time when it is destroyed.
    tcursorkeeper(const tcursorkeeper &) = delete;
    tcursorkeeper &operator=(const tcursorkeeper &) = delete;

  private:
    QPoint pos_;
};

// Static storage, since setasker() is given its address.
tqtasker theasker;

} // namespace

std::unique_ptr<QMessageBox> createmsgdlg(const tmsgrequest &request)
{
    auto box = std::make_unique<QMessageBox>();
    box->setText(fromwin(request.text));
    box->setProperty("kvhelpcontext", request.helpcontext);
    box->setProperty("kvhelpfile", fromwin(request.helpfile));
    box->setWindowFlag(Qt::WindowStaysOnTopHint);

    // An empty mask would leave the box without any button of the table, so it becomes a plain OK.
    tmsgdlgbuttons buttons = request.buttons ? request.buttons : tmsgdlgbuttons(mbOK);
    // A notice takes only the text, help reference and position from the request; its type, title
    // and buttons are not used.
    if (request.kind == tmsgrequest::notice) {
        box->setIcon(QMessageBox::NoIcon);
        box->setWindowTitle(QStringLiteral("Kvellorn"));
        buttons = mbOK;
    } else {
        box->setIcon(icon(request.type));
        box->setWindowTitle(request.title.empty() ? caption(request.type) : fromwin(request.title));
    }

    QPushButton *defaultbutton = nullptr, *first = nullptr, *ok = nullptr, *yes = nullptr;
    QPushButton *cancel = nullptr, *no = nullptr;
    // With Yes, No and Cancel in the mask, the default becomes Yes and Esc gives Cancel. With
    // Retry and Ignore only, the first one, Retry, becomes the default.
    for (const tbuttondef &def : buttondefs) {
        if (!(buttons & def.button))
            continue;
        QPushButton *b = addbutton(*box, def);
        if (!first)
            first = b;
        if (def.button == mbOK)
            ok = b;
        else if (def.button == mbYes)
            yes = b;
        else if (def.button == mbCancel)
            cancel = b;
        else if (def.button == mbNo)
            no = b;
    }
    // OK, else Yes, else the first is the default; Esc means Cancel, else No, else OK.
    defaultbutton = ok ? ok : yes ? yes : first;
    box->setDefaultButton(defaultbutton);
    // Abort, Retry and Ignore together contain none of the three, so nothing is set and Qt picks
    // the escape button by role.
    if (QPushButton *esc = cancel ? cancel : no ? no : ok)
        box->setEscapeButton(esc);

    // The size must be settled before centring: on a screen 1920 wide a box of 400 gets x = (1920
    // - 400) / 2 = 760.
    box->adjustSize();
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    QSize size = box->sizeHint().expandedTo(box->size());
    QPoint pos(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    // Each axis is judged by itself: x = 100 with y = -1 puts the box at 100 across and centred
    // vertically.
    if (request.x >= 0)
        pos.setX(request.x);
    if (request.y >= 0)
        pos.setY(request.y);
    box->move(pos);
    return box;
}

int msgdlgresult(const QMessageBox &box, const QAbstractButton *button)
{
    // No clicked button, or one that belongs to another box, counts as no answer. The cast is
    // there only because the list holds non-const pointers; nothing is changed.
    if (!button || !box.buttons().contains(const_cast<QAbstractButton *>(button)))
        return mrNone;
    return button->property(resultproperty).toInt();
}

int tqtasker::ask(const tmsgrequest &request)
{
    // Locals go in reverse order: the box is destroyed, then the progress windows reappear, then
    // the pointer returns. Both guards cover the choice dialog too.
    tcursorkeeper cursor;
    tprogresswindowshidden progress;
    if (request.kind == tmsgrequest::choice) {
        QStringList captions;
        for (const std::string &c : request.captions)
            captions << fromwin(c);
        return TFgetans::Execute(fromwin(request.text), captions, request.defaultindex);
    }
    std::unique_ptr<QMessageBox> box = createmsgdlg(request);
    // The return value of exec() is opaque for custom buttons, so the answer is taken from the
    // clicked button instead.
    box->exec();
    return msgdlgresult(*box, box->clickedButton());
}

void installmsgdlg()
{
    setasker(&theasker);
}

void okbeep()
{
    QApplication::beep();
}
