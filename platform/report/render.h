// The painter path of the page stream: the one drawing of a page that the PDF
// file, the printer and the preview share, and the text measures the builder
// lays out with. Needs a QGuiApplication (fonts).
#pragma once

#include "platform/report/pagestream.h"

#include <QFont>
#include <QImage>
#include <filesystem>
#include <string_view>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace report
{

// The Qt font of a report font on a device of the given resolution.
QFont qfont(const Font &font);

// Measures in millimetres, the same on every device.
double textwidth(const Font &font, std::string_view text);
double lineheight(const Font &font);

// Paints a page with the painter's device origin at the paper's top-left
// corner; the scale comes from the device's resolution.
void paintpage(QPainter &painter, const Page &page);

// A picture of a page at the given resolution, white paper.
QImage renderpage(const Page &page, double dpi);

// Paints the listed pages (indexes into the document) onto a paged device
// that starts with no page set up (a PDF writer or a printer set to the whole
// paper), each page with its own size and orientation.
void paintdocument(QPagedPaintDevice &device, const Document &document, const std::vector<size_t> &pages);

// The document as PDF. Throws tgeneralerror; an existing file is replaced only
// when the whole new one is written.
std::string pdfbytes(const Document &document);
void writepdf(const Document &document, const std::filesystem::path &path);

} // namespace report
