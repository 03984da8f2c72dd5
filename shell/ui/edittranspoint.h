// The two small editors of one point of a transformation: a point pair of the
// plane fit (old and new North and East) and a reference point of a
// georeferenced raster (its map position). Both show full coordinates, the
// map's origin added; the caller stores map-relative values.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class TfEditTransPoint : public QDialog
{
  public:
    explicit TfEditTransPoint(QWidget *parent = nullptr);
    ~TfEditTransPoint() override;

    // The four values in full coordinates; on OK they are copied back and the
    // result is true, otherwise they are left as they were.
    static bool editpair(double &oldnorth, double &oldeast, double &newnorth, double &neweast,
                         QWidget *parent = nullptr);

    double oldnorth = 0;
    double oldeast = 0;
    double newnorth = 0;
    double neweast = 0;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Button1Click();

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QPushButton *Button1;
    QPushButton *BitBtn1;
};

// What the editor changes of a raster's reference point: its number and
// pixel are shown, its East and North (map-relative) are edited.
struct trefpointfields {
    int32_t number = 0;
    int32_t column = 0;
    int32_t row = 0;
    float east = 0;
    float north = 0;
};

class Tfeditref : public QDialog
{
  public:
    // CreateRef: the point (not owned) and the map's origin.
    Tfeditref(trefpointfields &refpoint, double origineast, double originnorth, QWidget *parent = nullptr);

    // Shows the dialog; true when the point took the edited position.
    static bool editref(trefpointfields &refpoint, double origineast, double originnorth,
                        QWidget *parent = nullptr);

  private:
    void BitBtn1Click();

    trefpointfields &refpoint_;
    double origineast_;
    double originnorth_;
    QLabel *Label1;
    QLineEdit *LabeledEdit1;
    QLineEdit *LabeledEdit2;
    QLineEdit *LabeledEdit3;
    QLineEdit *LabeledEdit4;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
};
