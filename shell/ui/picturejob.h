// A window's picture painted in slices: the image, its device, a canvas with
// the window's view over it, and how far the paint has got. The map window
// and the print preview paint their cached pictures through one.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <memory>

class tqpaintcanvas;
class trealcanvas;

struct tpicturejob {
    // A picture of the view's device size filled with the background; its
    // canvas maps as the view does, draws in copy mode without a clip, and
    // is marked as printing output when asked.
    tpicturejob(const trealcanvas &view, const QColor &background, bool printoutput);
    ~tpicturejob();

    QImage image;
    std::unique_ptr<tqpaintcanvas> device;
    // Painters that look for the device under their canvas find the
    // picture's own.
    std::unique_ptr<trealcanvas> canvas;
    bool abort = false; // this paint's flag in the window's abort list
    int32_t step = 0;
    int32_t file = 0;
};
