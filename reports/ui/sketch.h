// The sketch's set-up dialog, with the choice of the layout, and the routine
// that the report dispatcher runs for the sketch: the dialog, then the
// document written beside the project and opened in the word processor.
#pragma once

#include "reports/ui/bgformsetup.h"

#include <string>

class QComboBox;
class QToolButton;
class tafile;

class TfBGSetupskica : public TBGSetup
{
  public:
    explicit TfBGSetupskica(QWidget *owner = nullptr);

    QComboBox *ComboBox1 = nullptr;      // the layouts
    QToolButton *SpeedButton4 = nullptr; // "Редакция"
    QPushButton *Button1 = nullptr;      // "Параметри"
    QGroupBox *GroupBox1 = nullptr;
    tafile *map = nullptr; // for the options dialog; not owned

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void FormCreate();
    void ComboBox1Change();
    void SpeedButton4Click();
    void Button1Click();
    // The sketch goes to the word processor, which prints it: the printer
    // and destination controls have nothing to do here.
    void keepwordonly();
};

namespace reports
{
// The sketch of the compartment (and sub-compartment, MIK) of the map: the
// set-up dialog, then the document; a failure is shown.
void runsketch(tafile &map, const std::string &otdel, const std::string &pod);
// Registers runsketch as the dispatcher's sketch.
void registersketch();
} // namespace reports
