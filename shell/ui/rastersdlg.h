// "Растери": the rasters of a map file with their visibility, the reference
// points of the selected raster with their residuals, the fit's coefficients,
// and the commands that place, move, rotate, rectify, save and delete rasters.
// The map window shows one dialog again and again while it answers 100 (drag
// a reference point's pixel on the map) or 101 (click a point's real
// position); any other result ends it.
#pragma once

#include "foundation/geometry.h"

#include <QDialog>

#include <functional>
#include <memory>

class tafile;
class tbit;
class trefpoint;

// What the dialog asks of the map window that opened it.
struct trastershost {
    // Shows the rectangle (map-relative) and redraws.
    std::function<void(const tfloatrect &)> zoomrect;
    // The window's "new raster" action; true when files were chosen.
    std::function<bool()> addrasters;
};

class TrastersDlg : public QDialog
{
  public:
    static constexpr int moverefpointresult = 100;
    static constexpr int realrefpointresult = 101;

    TrastersDlg(tafile &map, trastershost host, QWidget *parent = nullptr);
    ~TrastersDlg() override;

    // The raster and reference point handed to the map window with result
    // 100 or 101; null otherwise.
    tbit *handedraster() const;
    trefpoint *handedpoint() const;
    // Hands the point over and closes with the result (the grid's "Движение"
    // and "Указване на реална точка").
    void handover(tbit *raster, trefpoint *point, int result);

  protected:
    // The dialog is shown again and again: each time it refreshes itself.
    void showEvent(QShowEvent *event) override;
    // The grid's key filter and the list panel's width.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct tstate;
    std::unique_ptr<tstate> d_;
};
