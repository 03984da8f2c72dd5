// Key-press filters shared by the numeric, date and decimal edit fields of the
// forms, Enter as a move to the next field, and the mouse wheel of grid forms
// as arrow keys.
#pragma once

#include <QChar>
#include <QObject>
#include <QString>

class QEvent;
class QWidget;

// Each filter takes the typed character (Backspace 8, Tab 9, Enter 13, Esc 27
// included) and clears it when the field must not get it. While Ctrl is held
// nothing is filtered. A refused character is said why with the plain notice
// and the field keeps the focus; Enter moves the focus to the next field.
void digitkeypress(QWidget *form, QWidget *sender, QChar &key);
void digitstarkeypress(QWidget *form, QWidget *sender, QChar &key);
void datekeypress(QWidget *form, QWidget *sender, QChar &key);
// A second decimal separator is dropped without a word.
void decimalkeypress(QWidget *form, QWidget *sender, QChar &key, const QString &text);
void dotkeypress(QWidget *form, QWidget *sender, QChar &key);
// Accepts everything; the Cyrillic capital І becomes the Latin I.
void enterkeypress(QWidget *form, QWidget *sender, QChar &key);

// The date separator of the regional settings the program keeps to.
inline constexpr char dateseparator = '.';

enum tkeyfilterkind { kfDigit, kfDigitStar, kfDate, kfDecimal, kfDot, kfEnter };

// Runs one of the filters on the key presses of an edit field (a QLineEdit or
// any widget that takes text); made a child of the field.
class tkeyfilter : public QObject
{
  public:
    tkeyfilter(QWidget *field, tkeyfilterkind kind);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    tkeyfilterkind kind_;
};
tkeyfilter *addkeyfilter(QWidget *field, tkeyfilterkind kind);

// While the form lives, a wheel notch over it becomes an arrow key for the
// focused control: toward the user Down, away Up, so grids move row by row.
class twheeltoarrows : public QObject
{
  public:
    explicit twheeltoarrows(QWidget *form);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *form_;
};
