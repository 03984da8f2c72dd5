// Drawing a page through QPainter, for the PDF writer, the printer and the
// preview alike, and the text measures the layout uses.
#include "platform/report/render.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace report
{

namespace
{

// Texts are measured on a device of the PDF writer's resolution, so that the
// layout and the printed page agree.
constexpr double measuredpi = 1200;

// A one-pixel image that serves only to carry the resolution: font metrics taken against it come
// out in dots of 1/1200 inch. It is built on first use and then shared by textwidth() and
// lineheight().
const QImage &measuredevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dpm = static_cast<int>(std::lround(measuredpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    return device;
}

QString qtext(std::string_view text)
{
    return QString::fromStdString(cp1251::toutf8(text));
}

QColor qcolor(uint32_t rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QPageLayout pagelayout(const Page &page)
{
    // QPageSize is given the portrait form and the orientation turns it: a 297 x 210 page becomes
    // size 210 x 297 with Landscape. The margins are zero because item positions count from the
    // paper's edge.
    const bool landscape = page.width > page.height;
    const QSizeF portrait(std::min(page.width, page.height), std::max(page.width, page.height));
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

QFont qfont(const Font &font)
{
    QFont f(QString::fromStdString(cp1251::toutf8(font.name)));
    f.setStyleHint(QFont::SansSerif);
    // Qt accepts only point sizes above zero, so a size of zero or less becomes 1.
    f.setPointSizeF(font.size > 0 ? font.size : 1);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    return f;
}

double textwidth(const Font &font, std::string_view text)
{
    const QFontMetricsF metrics(qfont(font), &measuredevice());
    return metrics.horizontalAdvance(qtext(text)) * 25.4 / measuredpi;
}

double lineheight(const Font &font)
{
    const QFontMetricsF metrics(qfont(font), &measuredevice());
    return metrics.height() * 25.4 / measuredpi;
}

// Paints the items in stream order, so a later filled box covers an earlier text. The painter must
// already be active on its device; its state is saved and put back around the page.
void paintpage(QPainter &painter, const Page &page)
{
    // Device dots per millimetre, taken from the device itself, which lets the same page fit PDF,
    // printer and image. At 1200 dpi a position of 25.4 mm lands on dot 1200.
    const double sx = painter.device()->logicalDpiX() / 25.4;
    const double sy = painter.device()->logicalDpiY() / 25.4;
    const auto box = [&](const Item &item) {
        return QRectF(item.x * sx, item.y * sy, item.w * sx, item.h * sy);
    };
    const auto pen = [&](const Item &item) {
        QPen p(qcolor(item.color));
        // Qt draws a pen of width 0 one device pixel wide at any scale, which gives the thinnest
        // line.
        p.setWidthF(item.pen * sx);
        return p;
    };
    painter.save();
    for (const Item &item : page.items) {
        switch (item.kind) {
        case Item::Kind::text: {
            painter.setFont(qfont(item.font));
            painter.setPen(qcolor(item.color));
            int flags = Qt::AlignTop | Qt::TextSingleLine;
            flags |= item.align == Align::center  ? Qt::AlignHCenter
                     : item.align == Align::right ? Qt::AlignRight
                                                  : Qt::AlignLeft;
            // The inner save and restore confine the clip to this text; without them it would cut
            // the items that follow.
            if (item.clip) {
                painter.save();
                painter.setClipRect(box(item));
                painter.drawText(box(item), flags, qtext(item.text));
                painter.restore();
            } else {
                // Without TextDontClip Qt would cut the text at its box; here the box only sets
                // the position and alignment.
                painter.drawText(box(item), flags | Qt::TextDontClip, qtext(item.text));
            }
            break;
        }
        case Item::Kind::line:
            painter.setPen(pen(item));
            painter.drawLine(QPointF(item.x * sx, item.y * sy),
                             QPointF((item.x + item.w) * sx, (item.y + item.h) * sy));
            break;
        case Item::Kind::rect:
            // The fill comes first so that the outline stays visible on top of it.
            if (item.fill != nofill)
                painter.fillRect(box(item), qcolor(item.fill));
            if (item.color != nofill) {
                painter.setPen(pen(item));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box(item));
            }
            break;
        case Item::Kind::image: {
            // Bytes that Qt cannot decode draw nothing, and the rest of the page goes on.
            QImage image;
            if (image.loadFromData(reinterpret_cast<const uchar *>(item.image.data()),
                                   int(item.image.size())))
                painter.drawImage(box(item), image);
            break;
        }
        }
    }
    painter.restore();
}

QImage renderpage(const Page &page, double dpi)
{
    // At 96 dpi an A4 width of 210 mm gives 793.7, so 794 pixels. At least one pixel is kept,
    // since an image of size zero cannot be painted on.
    const int w = std::max(1, static_cast<int>(std::lround(page.width / 25.4 * dpi)));
    const int h = std::max(1, static_cast<int>(std::lround(page.height / 25.4 * dpi)));
    QImage image(w, h, QImage::Format_RGB32);
    // paintpage() reads its scale from the image, and point sizes depend on it too, so the
    // resolution must be set before the painter starts.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintpage(painter, page);
    return image;
}

// Paints the pages named by index from 0, in the order given and with repeats. An index outside
// the document makes at() throw std::out_of_range.
void paintdocument(QPagedPaintDevice &device, const Document &document, const std::vector<size_t> &pages)
{
    if (pages.empty())
        return;
    // The first page's layout has to be set before painting begins, since begin() opens that page.
    device.setPageLayout(pagelayout(document.pages.at(pages.front())));
    QPainter painter;
    if (!painter.begin(&device))
        throw tgeneralerror(std::string("Печатът не може да започне."_w));
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page &page = document.pages.at(pages[i]);
        if (i > 0) {
            // The layout must come before newPage(), which starts the page with the size set by
            // then; this is how portrait and landscape pages mix in one run.
            device.setPageLayout(pagelayout(page));
            device.newPage();
        }
        paintpage(painter, page);
    }
    painter.end();
}

std::string pdfbytes(const Document &document)
{
    // The inner block ends the writer and the buffer before bytes is read, so the result is the
    // finished PDF.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The same resolution as the measuring device, so that widths used for the layout hold on
        // the page.
        writer.setResolution(static_cast<int>(measuredpi));
        writer.setTitle(qtext(document.title));
        writer.setCreator(QStringLiteral("Kvellorn"));
        std::vector<size_t> all(document.pages.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        // paintdocument() returns at once for an empty list without starting a painter, so this
        // case needs its own branch.
        if (all.empty()) {
            // A document without pages still makes a valid file of one blank page.
            QPainter blank(&writer);
        } else {
            paintdocument(writer, document, all);
        }
    }
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void writepdf(const Document &document, const std::filesystem::path &path)
{
    std::string error;
    // The PDF is complete in memory before the file is written, so an exception while painting
    // leaves the path untouched.
    if (!writefileatomic(path, pdfbytes(document), error))
        throw tgeneralerror(std::string("Файлът не може да се запише: "_w) + enginepath(path) + " (" + error +
                            ")");
}

} // namespace report
