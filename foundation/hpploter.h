// The world-coordinate canvas for plotter files: every drawing operation
// becomes HPGL/2 commands in plotter units, inside a PJL job, in a text file
// with CR LF line ends. Commands are packed into lines of at most 80 characters.
#pragma once

#include "foundation/realcanvas.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class Thpploter : public trealcanvas
{
  public:
    static constexpr std::size_t maxlinelength = 80;

    // Creates or overwrites the file (the engine name) and writes the job
    // header; raises tgeneralerror when the file cannot be written. The
    // target is replaced only when the plot is finished (done), so a failed
    // plot never leaves half a file in its place.
    Thpploter(std::string_view filename, const tdevicerect &devicerect, const tfloatrect &window,
              double mapscale);
    // Finishes the file as done does when that has not happened; failures are
    // not reported from here, and a plot abandoned by an exception is discarded.
    ~Thpploter() override;

    // Writes the trailer, closes the file and puts it in place of the target;
    // raises tgeneralerror when that fails. Drawing afterwards writes nothing.
    void done();

    void addcommand(std::string_view command);
    void writeline();

    void flush(const std::string &layername) override;
    void line(double x1, double y1, double x2, double y2) override;
    void moveto(double x, double y) override;
    void lineto(double x, double y) override;
    void point(double x, double y) override;
    void arc(double x, double y, double radius, double startangle, double endangle) override;
    void rectangle(const tfloatrect &r) override;
    void framerect(const tfloatrect &r) override;
    void fillrect(const tfloatrect &r) override;
    void closedpolyline(std::span<const tfloatpoint> points) override;
    void polyline(std::span<const tfloatpoint> points) override;
    void polygon(tbrushstyle style, std::span<const tfloatpoint> points, const QImage *bitmap,
                 tcolor color) override;
    void circle(double x, double y, double radius) override;
    double setpenwidth(double width) override;
    void setcolor(tcolor color) override;
    void setpenmode(tpenmode mode) override;

    virtual void resetwindow();
    virtual void setwindow(const tfloatrect &r);

    const std::string &filename() const { return filename_; }
    tcolor currentcolor() const { return currentcolor_; }
    double mapscale() const { return mapscale_; }

  protected:
    virtual void writeheader();
    virtual void writetrailer();

  private:
    void writetext(std::string_view text);
    void writeln(std::string_view text);
    void addpoint(const char *mnemonic, double x, double y);
    void addpoint(const char *mnemonic, int32_t dx, int32_t dy);
    void addpencommand();
    void outline(const tdevicepoint &p1, const tdevicepoint &p2);
    [[noreturn]] void writeerror();
    void discard();

    std::ofstream output_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string filename_;
    tcolor currentcolor_ = -1;
    double mapscale_ = 0;
    std::string pending_;
    int uncaught_ = 0;
};
