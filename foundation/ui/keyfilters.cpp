/*
 * Filters the characters typed into edit fields and turns the mouse wheel into arrow keys.
 * tkeyfilter::eventFilter reduces a key press to one character and passes it by reference to the
 * function for its kind; all of these but enterkeypress use filterkey with a test and a message of
 * their own. The character that comes back decides the event: unchanged it goes on to the field,
 * null swallows it, and a different one is sent as a new key press. twheeltoarrows works apart
 * from this, on the events of the whole application.
 */
#include "foundation/ui/keyfilters.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/helpers.h"
#include "foundation/numtext.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <string>

namespace
{

constexpr char16_t kbackspace = 8, ktab = 9, kenter = 13, kescape = 27;

bool isdigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool iscontrol(QChar c, bool withescape)
{
    return c == kbackspace || c == ktab || c == kenter || (withescape && c == kescape);
}

std::string onlydigitsand()
{
    return std::string("Това поле може да съдържа само цифри (0 - 9) и символа "_w);
}

// Walks the focus chain to the first widget that takes Tab, is enabled, isn't hidden within the
// window and belongs to the same window. The chain is a ring, so coming back to the sender ends
// the search and leaves the focus where it was.
void focusnext(QWidget *sender)
{
    for (QWidget *w = sender->nextInFocusChain(); w && w != sender; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(sender->window()) &&
            w->window() == sender->window()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void filterkey(QWidget *sender, QChar &key, const std::function<bool(QChar)> &allowed,
               const std::string &message, bool clearenter)
{
    if (QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    if (!allowed(key)) {
        // Called before the key is cleared, since it is given the refused character.
        keyrejected(key.unicode());
        key = QChar();
        plainmessage(message);
        if (sender)
            sender->setFocus(Qt::OtherFocusReason);
    }
    // A refused key is null by now, so only an accepted Enter moves the focus. With clearenter the
    // field doesn't get the key either; without it Enter still goes on after the focus has moved.
    if (key == kenter) {
        if (sender)
            focusnext(sender);
        if (clearenter)
            key = QChar();
    }
}

QChar decimalseparator()
{
    // The step through unsigned char matters where char is signed: the byte 0xA0 would otherwise
    // widen to 0xFFA0.
    return QChar(static_cast<char16_t>(static_cast<unsigned char>(formatsettings.decimalseparator)));
}

} // namespace

void digitkeypress(QWidget *, QWidget *sender, QChar &key)
{
    filterkey(
        sender, key, [](QChar c) { return isdigit(c) || iscontrol(c, true); },
        std::string("Това поле може да съдържа само цифри!"_w), false);
}

void digitstarkeypress(QWidget *, QWidget *sender, QChar &key)
{
    filterkey(
        sender, key, [](QChar c) { return isdigit(c) || iscontrol(c, true) || c == u'*' || c == u' '; },
        std::string("Това поле може да съдържа само цифри, интервал и * !"_w), false);
}

void datekeypress(QWidget *, QWidget *sender, QChar &key)
{
    filterkey(
        sender, key, [](QChar c) { return isdigit(c) || iscontrol(c, false) || c == QChar(dateseparator); },
        onlydigitsand() + "\" " + dateseparator + " \"", true);
}

void decimalkeypress(QWidget *, QWidget *sender, QChar &key, const QString &text)
{
    const QChar sep = decimalseparator();
    // Decided before filterkey, whose test accepts the separator: with "3.5" in the field and '.'
    // as separator, another '.' is cleared and no message appears.
    if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier) && key == sep && text.contains(sep)) {
        key = QChar();
        return;
    }
    filterkey(
        sender, key, [sep](QChar c) { return isdigit(c) || iscontrol(c, false) || c == sep; },
        onlydigitsand() + "\"" + formatsettings.decimalseparator + "\"", true);
}

void dotkeypress(QWidget *, QWidget *sender, QChar &key)
{
    filterkey(
        sender, key, [](QChar c) { return isdigit(c) || iscontrol(c, false) || c == u'.'; },
        onlydigitsand() + "\".\"", true);
}

void enterkeypress(QWidget *, QWidget *sender, QChar &key)
{
    if (key == QChar(u'\u0406'))
        key = QChar(u'I');
    if (key == kenter) {
        if (sender)
            focusnext(sender);
        key = QChar();
    }
}

tkeyfilter::tkeyfilter(QWidget *field, tkeyfilterkind kind) : QObject(field), kind_(kind)
{
    field->installEventFilter(this);
}

tkeyfilter *addkeyfilter(QWidget *field, tkeyfilterkind kind)
{
    return new tkeyfilter(field, kind);
}

bool tkeyfilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    // Shortcuts and menu keys (Ctrl+A, Alt+F) are no typed characters.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QChar key;
    switch (k->key()) {
    case Qt::Key_Backspace:
        key = QChar(kbackspace);
        break;
    case Qt::Key_Tab:
        key = QChar(ktab);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = QChar(kenter);
        break;
    case Qt::Key_Escape:
        key = QChar(kescape);
        break;
    default:
        // Keys without a character (arrows, Delete) are not typed characters.
        if (k->text().isEmpty())
            return false;
        key = k->text().at(0);
        break;
    }
    auto *field = qobject_cast<QWidget *>(watched);
    QWidget *form = field ? field->window() : nullptr;
    const QChar typed = key;
    switch (kind_) {
    case kfDigit:
        digitkeypress(form, field, key);
        break;
    case kfDigitStar:
        digitstarkeypress(form, field, key);
        break;
    case kfDate:
        datekeypress(form, field, key);
        break;
    case kfDecimal: {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        decimalkeypress(form, field, key, edit ? edit->text() : QString());
        break;
    }
    case kfDot:
        dotkeypress(form, field, key);
        break;
    case kfEnter:
        enterkeypress(form, field, key);
        break;
    }
    if (key.isNull())
        return true;
    // The new press runs through this filter again. The second time the replaced character comes
    // back unchanged and is let through, so the sending ends there, while the first event is
    // swallowed.
    if (key != typed) {
        QKeyEvent replaced(QEvent::KeyPress, Qt::Key_unknown, k->modifiers(), QString(key));
        QCoreApplication::sendEvent(watched, &replaced);
        return true;
    }
    return false;
}

twheeltoarrows::twheeltoarrows(QWidget *form) : QObject(form), form_(form)
{
    // A wheel event goes to the widget under the mouse, which may be any child of the form, so the
    // filter sits on the application. As a child of the form it is destroyed with it, and Qt then
    // drops the filter.
    QCoreApplication::instance()->installEventFilter(this);
}

bool twheeltoarrows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != form_)
        return false;
    QWidget *target = QApplication::focusWidget();
    // With the focus outside this form the wheel keeps its usual effect.
    if (!target || target->window() != form_)
        return false;
    const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
    // Each event gives one arrow however large its delta: 120 and 240 both send a single Up, -120
    // a single Down.
    QKeyEvent arrow(QEvent::KeyPress, delta <= 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &arrow);
    return true;
}
