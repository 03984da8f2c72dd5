// The inset boxes of a cadastral map file.
#include "cadastre/files/insets.h"

#include "cadastre/files/afilec.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "layers/mapframe.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>

namespace fs = std::filesystem;

namespace cadfiles
{

namespace
{

// A loaded copy older than the file on disk by more than this is read again.
constexpr std::time_t reloadslack = 10;
// Longer names are taken for a damaged list.
constexpr uint32_t longestname = 4096;

// The files whose boxes are being drawn, outermost first, by upper-cased
// full name: a box showing one of them would draw without end.
std::vector<std::string> &drawingchain()
{
    static std::vector<std::string> chain;
    return chain;
}

// Lexical normalising folds "a/./b.cad" and "a/x/../b.cad" into one key without touching the disk,
// and upper-casing makes names that differ in case compare equal. The key pushed by tchainlink and
// the key looked up in content() must both be made here, or a file inside itself would not be
// recognised.
std::string chainkey(const std::string &name)
{
    return cp1251::uppercase(fs::path(name).lexically_normal().string());
}

// Holds one entry of the drawing chain for the length of a scope, so an early return or an
// exception still takes it off again. A copy would pop an entry it had not pushed, hence no
// copying.
class tchainlink
{
  public:
    explicit tchainlink(const std::string &name) { drawingchain().push_back(chainkey(name)); }
    ~tchainlink() { drawingchain().pop_back(); }
    tchainlink(const tchainlink &) = delete;
    tchainlink &operator=(const tchainlink &) = delete;
};

// Gives 0 when the time cannot be read. That equals the initial failedtime_, so a box with no
// failure behind it does not try to load such a file.
std::time_t modified(const std::string &name)
{
    std::error_code ec;
    const auto t = fs::last_write_time(name, ec);
    if (ec)
        return 0;
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

// The canvas maps the box's rectangle onto the content's world window while
// the content draws, and gets its own mapping back afterwards.
class tboxmapping
{
  public:
    // The old mapping is copied in the initialiser list, before the body changes the canvas. The
    // scale is set after the device rectangle and the world window are in place.
    tboxmapping(trealcanvas &canvas, const tdevicerect &device, const tfloatrect &content)
        : canvas_(canvas), device_(canvas.devicerect()), window_(canvas.worldwindow()),
          clip_(canvas.clipwindow()), scalex_(canvas.scalex()), scaley_(canvas.scaley()),
          offsetx_(canvas.offsetx()), offsety_(canvas.offsety())
    {
        canvas.setdevicerect(device);
        canvas.setworldwindow(content);
        canvas.setscale();
        canvas.setclipwindow(content);
    }
    ~tboxmapping()
    {
        canvas_.setdevicerect(device_);
        canvas_.setworldwindow(window_);
        canvas_.setclipwindow(clip_);
        // The saved scale and offsets go back as numbers instead of through setscale(), so the
        // caller gets exactly the mapping it had, even one that did not come from its two
        // rectangles.
        canvas_.setmapping(scalex_, scaley_, offsetx_, offsety_);
    }
    tboxmapping(const tboxmapping &) = delete;
    tboxmapping &operator=(const tboxmapping &) = delete;

  private:
    trealcanvas &canvas_;
    tdevicerect device_;
    tfloatrect window_, clip_;
    float scalex_, scaley_, offsetx_, offsety_;
};

} // namespace

// Returned by reference so that assigning to the result installs a drawing. It starts empty, and
// drawfile() then uses the file's own drawing methods.
tinsetfiledraw &insetfiledraw()
{
    static tinsetfiledraw draw;
    return draw;
}

// ---- the plain box

tinsetbox::tinsetbox(tafilec *owner) : owner(owner)
{
    // A plain box draws these bounds, so they need a size above zero for drawbox() to go on. A
    // file box uses them as its fallback rectangle and hands them to the file it loads.
    bounds.init(0, 0, 100, 100);
}

tinsetbox::~tinsetbox() = default;

void tinsetbox::Draw(const bool &abort, trealcanvas &canvas)
{
    drawbox(abort, canvas, tinsetmode::screen, 0);
}

void tinsetbox::DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    drawbox(abort, canvas, tinsetmode::colour, colour);
}

void tinsetbox::drawplot(const bool &abort, trealcanvas &canvas)
{
    drawbox(abort, canvas, tinsetmode::plot, 0);
}

std::string tinsetbox::GetName() const
{
    return "box";
}

// The outline is drawn in content coordinates. As contentrect() gives the same bounds, it falls on
// the edges of the box whatever the scale.
void tinsetbox::drawcontent(const bool &, trealcanvas &canvas)
{
    canvas.setcolor(0);
    canvas.rectoutline(bounds);
}

void tinsetbox::drawcontentcolour(const bool &, trealcanvas &canvas, tcolor colour)
{
    canvas.setcolor(colour);
    canvas.rectoutline(bounds);
}

void tinsetbox::drawcontentplot(const bool &abort, trealcanvas &canvas)
{
    drawcontent(abort, canvas);
}

float tinsetbox::contentheight()
{
    return bounds.Bottom - bounds.Top;
}

float tinsetbox::contentwidth()
{
    return bounds.Right - bounds.Left;
}

tfloatrect tinsetbox::contentrect()
{
    return bounds;
}

// A plain box has no data of its own; the list writes its kind. Position, scale and alignment are
// not part of the stored form.
void tinsetbox::writedata(std::ostream &) const {}

bool tinsetbox::readdata(std::istream &)
{
    return true;
}

// Sizes the box from its content, places it against the frame and draws the content through a
// temporary mapping. With a frame from 0 to 1000 across, content 200 wide and scalex 0.5, w is 100
// and a right-aligned box covers 900 to 1000.
void tinsetbox::drawbox(const bool &abort, trealcanvas &canvas, tinsetmode mode, tcolor colour)
{
    if (!visible || abort)
        return;
    const float w = contentwidth() * scalex;
    const float h = contentheight() * scaley;
    // Written as a negation so that a NaN size is turned away too. A file box without content has
    // size 0 and ends here, before the canvas is touched.
    if (!(w > 0 && h > 0))
        return;
    tfloatrect frame{0, 0, 0, 0};
    if (owner)
        frame = owner->mapframe().boxrect();
    // Left wins when both flags are set, and x counts when neither is. Without an owner the frame
    // is all zeros, so a right-aligned box starts at -w.
    const float bx = alignleft ? frame.Left : alignright ? frame.Right - w : x;
    // An x of 0 means not yet placed and takes the position just worked out. If the alignment
    // flags are cleared later, the box therefore stays where it was first drawn; while they are
    // set it follows the frame.
    if (x == 0)
        x = bx;
    // The same rule downwards: bottom wins over top, and y counts when neither is set.
    const float by = alignbottom ? frame.Bottom - h : aligntop ? frame.Top : y;
    if (y == 0)
        y = by;
    tfloatrect box;
    box.init(bx, by, bx + w, by + h);
    // The fill and the device rectangle below are worked out in the caller's coordinates, so both
    // must come before tboxmapping changes the canvas.
    if (fill)
        canvas.fillrect(box);
    tdevicerect device = canvas.recttodevice(box);
    // A mapping that flips an axis gives the edges in reverse, and they are put in ascending order
    // before becoming the device rectangle.
    if (device.Left > device.Right)
        std::swap(device.Left, device.Right);
    if (device.Top > device.Bottom)
        std::swap(device.Top, device.Bottom);
    const tfloatrect content = contentrect();
    // Lives until the function returns, so the caller's mapping comes back after the switch, also
    // when the drawing throws.
    tboxmapping mapping(canvas, device, content);
    switch (mode) {
    case tinsetmode::screen:
        drawcontent(abort, canvas);
        break;
    case tinsetmode::colour:
        drawcontentcolour(abort, canvas, colour);
        break;
    case tinsetmode::plot:
        drawcontentplot(abort, canvas);
        break;
    }
}

// ---- the file box

tfileinsetbox::tfileinsetbox(tafilec *owner) : tinsetbox(owner)
{
    kind = filebox;
}

tfileinsetbox::~tfileinsetbox() = default;

std::string tfileinsetbox::filepath() const
{
    if (filename.empty())
        return {};
    fs::path name(filename);
    // With the owner "maps/a.cad", the name "b.cad" becomes "maps/b.cad". A name with any folder,
    // such as "sub/b.cad", is not joined to the owner's folder.
    if (!name.has_parent_path() && owner && !owner->name().empty())
        name = fs::path(owner->name()).parent_path() / name;
    return findfile(name.lexically_normal().string()).string();
}

// The size, the rectangle and the drawing each ask here, so one draw calls this several times. The
// tests on the times keep those calls from reading the file again.
tafilec *tfileinsetbox::content()
{
    const std::string path = filepath();
    if (path.empty())
        return nullptr;
    // Drawn inside one of the files being drawn, or too deep: no content, and
    // nothing is read for it.
    const std::vector<std::string> &chain = drawingchain();
    // The chain already holds the file whose boxes are being drawn, so it has size 1 for the
    // outermost file. With a limit of 4, sizes 1 to 4 may load, which allows four levels below the
    // outermost. A copy loaded earlier stays in loaded_ but is not given out.
    if (int32_t(chain.size()) > insetdepthlimit ||
        std::find(chain.begin(), chain.end(), chainkey(path)) != chain.end())
        return nullptr;
    std::error_code ec;
    const bool exists = fs::is_regular_file(path, ec);
    const std::time_t changed = exists ? modified(path) : 0;
    // With a loaded time of 1000, a file time of 1010 keeps the copy and 1011 drops it. If the
    // file has gone from the disk, the loaded copy stays in use.
    if (loaded_ && exists && changed > loadedtime_ + reloadslack)
        loaded_.reset();
    if (!loaded_ && exists && changed != failedtime_ && cadformats().reada) {
        auto file = std::make_unique<tafilec>(owner ? owner->owner : nullptr, bounds);
        if (file->openfile(path, nullptr, false)) {
            // The size of the box is taken from the file's extents, so they are worked out before
            // the file is kept.
            file->calcextents(nullptr, true);
            loaded_ = std::move(file);
            loadedtime_ = changed;
            failedtime_ = 0;
        } else {
            // Without this, a damaged file would be opened again at every draw.
            failedtime_ = changed;
        }
    }
    return loaded_.get();
}

void tfileinsetbox::unload()
{
    loaded_.reset();
}

float tfileinsetbox::contentheight()
{
    const tafilec *file = content();
    return file ? file->extents().Bottom - file->extents().Top : 0;
}

float tfileinsetbox::contentwidth()
{
    const tafilec *file = content();
    return file ? file->extents().Right - file->extents().Left : 0;
}

tfloatrect tfileinsetbox::contentrect()
{
    const tafilec *file = content();
    return file ? file->extents() : bounds;
}

// An installed insetfiledraw() takes over all three modes. The chain is not extended here;
// drawinsets() does that if the file's own boxes are drawn too.
void tfileinsetbox::drawfile(const bool &abort, trealcanvas &canvas, tinsetmode mode, tcolor colour)
{
    tafilec *file = content();
    if (!file || abort)
        return;
    if (insetfiledraw()) {
        insetfiledraw()(*file, abort, canvas, mode, colour);
        return;
    }
    switch (mode) {
    case tinsetmode::screen:
        file->draw(abort, canvas, false);
        break;
    case tinsetmode::colour:
        file->drawcolour(abort, canvas, false, colour);
        break;
    case tinsetmode::plot:
        file->drawplot(abort, canvas, false);
        break;
    }
}

void tfileinsetbox::drawcontent(const bool &abort, trealcanvas &canvas)
{
    drawfile(abort, canvas, tinsetmode::screen, 0);
}

void tfileinsetbox::drawcontentcolour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    drawfile(abort, canvas, tinsetmode::colour, colour);
}

void tfileinsetbox::drawcontentplot(const bool &abort, trealcanvas &canvas)
{
    drawfile(abort, canvas, tinsetmode::plot, 0);
}

// A 32-bit length in the machine's byte order, then the bytes without a terminator: "b.cad" takes
// 4 + 5 = 9 bytes.
void tfileinsetbox::writedata(std::ostream &out) const
{
    const auto length = uint32_t(filename.size());
    out.write(reinterpret_cast<const char *>(&length), sizeof length);
    out.write(filename.data(), std::streamsize(filename.size()));
}

// The length is checked before the string is made, so a damaged one cannot ask for gigabytes; 4096
// passes and 4097 does not. The old filename stays until the whole new one has been read.
bool tfileinsetbox::readdata(std::istream &in)
{
    uint32_t length = 0;
    if (!in.read(reinterpret_cast<char *>(&length), sizeof length) || length > longestname)
        return false;
    std::string name(length, '\0');
    if (!in.read(name.data(), std::streamsize(length)))
        return false;
    filename = std::move(name);
    return true;
}

// ---- the list

tinsetboxlist::~tinsetboxlist() = default;

// The box must not be null, and the list's owner replaces the one it was made with. The list keeps
// ownership; the returned pointer survives later additions but not clear().
tinsetbox *tinsetboxlist::add(std::unique_ptr<tinsetbox> box)
{
    box->owner = owner_;
    boxes_.push_back(std::move(box));
    return boxes_.back().get();
}

// Boxes draw in the order they were added, later ones on top. The flag is a reference and is
// tested before each box, so setting it meanwhile stops the rest.
void tinsetboxlist::paint(const bool &abort, trealcanvas &canvas)
{
    for (const auto &box : boxes_) {
        if (abort)
            return;
        box->Draw(abort, canvas);
    }
}

void tinsetboxlist::paintcolour(const bool &abort, trealcanvas &canvas, tcolor colour)
{
    for (const auto &box : boxes_) {
        if (abort)
            return;
        box->DrawColour(abort, canvas, colour);
    }
}

void tinsetboxlist::paintplot(const bool &abort, trealcanvas &canvas)
{
    for (const auto &box : boxes_) {
        if (abort)
            return;
        box->drawplot(abort, canvas);
    }
}

void tinsetboxlist::write(std::ostream &out) const
{
    const auto count = uint32_t(boxes_.size());
    out.write(reinterpret_cast<const char *>(&count), sizeof count);
    for (const auto &box : boxes_) {
        // The kind goes ahead of the data because read() needs it to choose the class that
        // understands that data.
        const int32_t kind = box->kind;
        out.write(reinterpret_cast<const char *>(&kind), sizeof kind);
        box->writedata(out);
    }
}

bool tinsetboxlist::read(std::istream &in)
{
    uint32_t count = 0;
    if (!in.read(reinterpret_cast<char *>(&count), sizeof count))
        return false;
    // The count is not trusted for reserving memory. Each box takes at least the four bytes of its
    // kind, so a count that is too large ends in a failed read.
    for (uint32_t i = 0; i < count; ++i) {
        int32_t kind = 0;
        if (!in.read(reinterpret_cast<char *>(&kind), sizeof kind))
            return false;
        std::unique_ptr<tinsetbox> box;
        if (kind == tinsetbox::plainbox)
            box = std::make_unique<tinsetbox>(owner_);
        else if (kind == tinsetbox::filebox)
            box = std::make_unique<tfileinsetbox>(owner_);
        else
            return false;
        if (!box->readdata(in))
            return false;
        add(std::move(box));
    }
    return true;
}

// ---- the file's boxes

void tafilec::drawinsets(const bool &abort, trealcanvas &canvas, tinsetmode mode, uint32_t colour)
{
    if (abort || insets().count() == 0)
        return;
    // Must exist before any box is painted, since content() searches the chain for this file to
    // keep it from being shown inside itself.
    tchainlink link(name());
    switch (mode) {
    case tinsetmode::screen:
        insets().paint(abort, canvas);
        break;
    case tinsetmode::colour:
        insets().paintcolour(abort, canvas, colour);
        break;
    case tinsetmode::plot:
        insets().paintplot(abort, canvas);
        break;
    }
}

} // namespace cadfiles
