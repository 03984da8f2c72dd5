// The colour dialog of the options pages and the drawing parameters dialog:
// any colour may be chosen, and the custom colours are the run's own
// (nomtables().customcolors), shared by every such dialog and stored back
// whether or not the user confirms.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/qpaintcanvas.h"

#include <functional>

class QColor;
class QColorDialog;
class QWidget;

// Opens on the colour (-1, no colour, opens on black); true with the chosen
// colour when the user confirms.
bool editcolor(QWidget *parent, tcolor &color);

// Tests answer the dialog here (the dialog made, its colour and custom
// colours set): true for a confirmation. An empty hook brings the real
// dialog back.
using tcolordialoghook = std::function<bool(QColorDialog &dialog)>;
void setcolordialoghook(tcolordialoghook hook);

// Qt's colour as a colour value (red in the low byte); qcolor is the way back.
tcolor colorvalue(const QColor &color);
