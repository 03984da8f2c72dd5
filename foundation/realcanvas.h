// World-coordinate canvas: map units with y pointing north, a uniform scale to
// integer device units, clipping against a clip window, pen widths in map
// units, a history of views and the abort flag that long paints poll.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"
#include "foundation/objects.h"
#include "foundation/undo.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class QImage;
class trealcanvas;

// One saved view of a canvas. Undo and redo both bring the view back; the
// clip window is left alone.
class tviewstep : public tundoitem
{
  public:
    // Takes the canvas's current view.
    explicit tviewstep(trealcanvas *canvas);

    void redo() override { apply(); }
    void undo() override { apply(); }

    float scalex() const { return scalex_; }
    float scaley() const { return scaley_; }
    float offsetx() const { return offsetx_; }
    float offsety() const { return offsety_; }

  private:
    void apply();

    float scalex_ = 0, scaley_ = 0, offsetx_ = 0, offsety_ = 0;
    trealcanvas *canvas_ = nullptr;
};

class tviewhistory : public tundohistory
{
  public:
    static constexpr int32_t viewcapacity = 100;

    tviewhistory() : tundohistory(viewcapacity) {}

    bool steppedback() const { return steppedback_; }

  private:
    friend class trealcanvas;
    bool steppedback_ = false;
};

class trealcanvas : public tbaseobj
{
  public:
    // A plotter canvas passes a null device.
    trealcanvas(tdevicecanvas *device, const tdevicerect &devicerect, const tfloatrect &window);
    ~trealcanvas() override;

    // Conversions. todevice rounds halves to the even neighbour; values beyond
    // the 32-bit range are held at its ends.
    void todevice(float x, float y, int32_t &dx, int32_t &dy) const;
    tdevicepoint todevice(float x, float y) const;
    // Leaves x and y as they were when the scale cannot be inverted.
    void toworld(int32_t dx, int32_t dy, float &x, float &y) const;
    tdevicerect recttodevice(const tfloatrect &r) const;
    tfloatrect recttoworld(const tdevicerect &r) const;

    // View changes; all but setscale save the current view first.
    void setscale();
    void showrect(const tfloatrect &r);
    void zoom(float factor);
    void centreon(float x, float y);
    void pan(float dx, float dy);
    void panpixels(int32_t dx, int32_t dy);
    void zoomback();
    void zoomforward();
    void resetclip() { clipwindow_ = window_; }

    // Drawing, in slot order of the plotter canvas.
    virtual void flush(const std::string &layername);
    virtual void line(double x1, double y1, double x2, double y2);
    virtual void moveto(double x, double y);
    virtual void lineto(double x, double y);
    virtual void point(double x, double y);
    virtual void arc(double x, double y, double radius, double startangle, double endangle);
    virtual void rectoutline(const tfloatrect &r);
    virtual void rectangle(const tfloatrect &r);
    virtual void framerect(const tfloatrect &r);
    virtual void fillrect(const tfloatrect &r);
    virtual void closedpolyline(std::span<const tfloatpoint> points);
    virtual void polyline(std::span<const tfloatpoint> points);
    virtual void polygon(tbrushstyle style, std::span<const tfloatpoint> points, const QImage *bitmap,
                         tcolor color);
    virtual void circle(double x, double y, double radius);
    // Width in map units; returns the previous width.
    virtual double setpenwidth(double width);
    virtual void setcolor(tcolor color);
    virtual void setpenmode(tpenmode mode);

    // Cohen-Sutherland against the clip window; moves the ends onto it.
    bool clipline(double &x1, double &y1, double &x2, double &y2) const;
    // 36 segments through the virtual moveto and line; angles in degrees.
    void arcsegments(double x, double y, double radius, double startangle, double endangle);
    void cross(double x, double y);
    void colorline(tcolor color, double x1, double y1, double x2, double y2);

    // True when the paint should stop; lets waiting events run first unless
    // the flag is already set.
    bool aborted();
    void setabort(bool value) { abort_ = value; }
    bool abortflag() const { return abort_; }

    tdevicecanvas *device() const { return device_; }
    const tdevicerect &devicerect() const { return devicerect_; }
    void setdevicerect(const tdevicerect &r) { devicerect_ = r; }
    const tfloatrect &worldwindow() const { return window_; }
    void setworldwindow(const tfloatrect &r) { window_ = r; }
    const tfloatrect &clipwindow() const { return clipwindow_; }
    void setclipwindow(const tfloatrect &r) { clipwindow_ = r; }
    float scalex() const { return scalex_; }
    float scaley() const { return scaley_; }
    float offsetx() const { return offsetx_; }
    float offsety() const { return offsety_; }
    // For owners that derive the mapping themselves (a plot at a map scale);
    // the world window is left as it is.
    void setmapping(float scalex, float scaley, float offsetx, float offsety);
    tviewhistory &viewhistory() { return *history_; }
    const tviewhistory &viewhistory() const { return *history_; }
    bool printoutput() const { return printoutput_; }
    void setprintoutput(bool value) { printoutput_ = value; }
    bool nativecircle() const { return nativecircle_; }
    void setnativecircle(bool value) { nativecircle_ = value; }
    double penwidth() const { return penwidth_; }

  protected:
    // For canvases that keep the pen width without a device.
    void storepenwidth(double width) { penwidth_ = width; }

  private:
    void saveview();

    tdevicecanvas *device_ = nullptr;
    tdevicerect devicerect_;
    tfloatrect window_;
    tfloatrect clipwindow_;
    float scalex_ = 0, scaley_ = 0, offsetx_ = 0, offsety_ = 0;
    std::unique_ptr<tviewhistory> history_;
    bool abort_ = false;
    bool printoutput_ = false;
    bool nativecircle_ = true;
    double penwidth_ = 0;
};
