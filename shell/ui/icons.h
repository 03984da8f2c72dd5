// The tool-bar pictures, drawn here: a small picture of what a button works on
// with a mark of what it does, or the button's letters.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

enum class tglyph {
    none,
    line,
    sign,
    text,
    point,
    measure,
    angle,
    drob,
    contour,
    otdel,
    raster,
    magnifier,
    frame,
    hand,
    redraw,
    files,
    printer,
    stop,
    tree,
    params,
    areas,
    graphics,
    cursor,
    thematic,
};
enum class tbadge { none, plus, minus, cross, pencil, move, rotate, back, forward, question, split, join };

QIcon glyphicon(tglyph glyph, tbadge badge = tbadge::none);
QIcon lettericon(const QString &letters, QColor colour = QColor(0, 0, 128));
