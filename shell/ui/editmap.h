// "Редакция на тематична карта": the editor of one class of a thematic map,
// over a forest thematic layer's class (Tfeditmap) or a cadastral thematic
// map's class (Tfeditmapc). Every field but the name and the visible flag goes
// into the class as soon as it is changed, so "Отказ" keeps those; the name
// and the flag are taken by "OK". Also the fill sample the thematic pages of
// the options dialog draw their class cells with.
#pragma once

#include "foundation/devcanvas.h"
#include "shell/ui/cadthemes.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QSlider;
class QToolButton;
class QWidget;
class tthemeitem;

// The brush styles in the order of tbrushstyle, as the thematic dialogs name them.
extern const std::array<std::string_view, 8> brushstylenames;

// The rectangle filled with the colour in the brush style over the background
// the painter's device shows, and outlined, as a class's sample is drawn.
void paintclassfill(QPainter &painter, const QRect &rect, tcolor colour, uint8_t brushstyle,
                    const QColor &background, bool outline);

// The form both editors share. Its fields point into the class being edited.
class tthemeclassform : public QDialog
{
  public:
    struct tfields {
        std::string *name;
        tcolor *colour;
        int32_t *percent;
        uint8_t *fillkind, *brushstyle, *penmode;
        float *thickness, *spacing, *slant;
        uint8_t *visible;
    };

    // "Код" shows the row minus 1.
    tthemeclassform(QWidget *owner, int32_t row, const tfields &fields);

    // Fields from the class, the sample repainted.
    void showclass();

    void TrackBar1Change(int position);
    void LabeledEdit5Exit(); // "%", also after the up-down
    void UpDown1Click(int step);
    void LabeledEdit7Exit(); // "Дебелина"
    void LabeledEdit2Exit(); // "Растояние"
    void LabeledEdit3Exit(); // "Наклон"
    void ComboBox1Change(int index);
    void ComboBox2Change(int index);
    void ComboBox3Change(int index);
    void SpeedButton1Click();
    void Button1Click();

  protected:
    void showEvent(QShowEvent *event) override;
    // The name field was left.
    virtual void LabeledEdit4Exit() {}
    // The fields "от" and "до".
    void showrange(bool shown, int32_t from, int32_t to);

    QLineEdit *LabeledEdit1, *LabeledEdit4, *LabeledEdit6, *LabeledEdit5, *LabeledEdit7, *LabeledEdit2,
        *LabeledEdit3, *LabeledEdit8, *LabeledEdit9;
    QLabel *Label8, *Label9;
    QToolButton *SpeedButton1, *UpDown1Up, *UpDown1Down;
    QSlider *TrackBar1;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3;
    QCheckBox *CheckBox1;
    QWidget *PaintBox1;
    QPushButton *Button1, *Button2, *Button3;

  private:
    void leavereal(QLineEdit *edit, float *value);

    tfields fields_;
    int32_t row_;
    // While the fields are filled their signals change nothing.
    bool showing_ = false;
};

// The fields of a class of either kind.
tthemeclassform::tfields fieldsof(tthemeitem &item);
tthemeclassform::tfields fieldsof(tcadthemeclass &item);

// The class editor of a forest thematic layer.
class Tfeditmap : public tthemeclassform
{
  public:
    Tfeditmap(QWidget *owner, int32_t row, tthemeitem &item);
};

// The class editor of a cadastral thematic map; row 1 is class 0.
class Tfeditmapc : public tthemeclassform
{
  public:
    Tfeditmapc(QWidget *owner, int32_t row, tcadthemeclass &item);

  protected:
    void LabeledEdit4Exit() override;

  private:
    tcadthemeclass &item_;
};
