// The small choice dialog: a message over a list of captions, one of which the
// user picks; engine code reaches it through askchoice (foundation/ask.h).
#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

class TFgetans : public QDialog
{
  public:
    explicit TFgetans(QWidget *parent = nullptr);

    // Shows the form modally; the chosen index, or -1 unless closed with OK.
    static int Execute(const QString &message, const QStringList &captions, int defaultindex);

    // Message, captions, the selected one and the size that fits them.
    void setchoice(const QString &message, const QStringList &captions, int defaultindex);
    // The radio group's selected index, -1 for none.
    int itemindex() const;
    int answer() const { return answer_; }

    void Button1Click();

  private:
    QGroupBox *RadioGroup1;
    QVBoxLayout *items_;
    QButtonGroup *group_;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    int answer_ = -1;
};
