// The inset boxes of a cadastral map file: rectangles against the edges of
// the file's map frame showing content scaled into them, either their own
// outline or another cadastral map file loaded on demand; their list and its
// stored form inside the A file.
#pragma once

#include "foundation/gobject.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class trealcanvas;

namespace cadfiles
{

class tafilec;
enum class tinsetmode;

// How many files deep boxes may show files inside files; a file is never
// shown inside itself, however deep.
inline constexpr int32_t insetdepthlimit = 4;

// The drawing of a whole file inside a box. While empty it is the file's own
// drawing without its thematic maps, which leaves out the file's own boxes;
// a drawing that shows them stands in here.
using tinsetfiledraw = std::function<void(tafilec &file, const bool &abort, trealcanvas &canvas,
                                          tinsetmode mode, uint32_t colour)>;
tinsetfiledraw &insetfiledraw();

class tinsetbox : public tgobject
{
  public:
    enum : int32_t { plainbox = 0, filebox = 1 };

    explicit tinsetbox(tafilec *owner);
    ~tinsetbox() override;

    void Draw(const bool &abort, trealcanvas &canvas) override;
    void DrawColour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void drawplot(const bool &abort, trealcanvas &canvas);
    std::string GetName() const override;

    virtual void drawcontent(const bool &abort, trealcanvas &canvas);
    virtual void drawcontentcolour(const bool &abort, trealcanvas &canvas, tcolor colour);
    virtual void drawcontentplot(const bool &abort, trealcanvas &canvas);
    virtual float contentheight();
    virtual float contentwidth();
    virtual tfloatrect contentrect();
    // The box's own part of the stored form; false when the stream is damaged.
    virtual void writedata(std::ostream &out) const;
    virtual bool readdata(std::istream &in);
    virtual void unload() {}

    int32_t kind = plainbox;
    uint8_t visible = 1;
    uint8_t alignleft = 0, alignright = 1;
    uint8_t alignbottom = 0, aligntop = 1;
    uint8_t fill = 1;
    float x = 0, y = 0;
    float scalex = 1.0f, scaley = 1.0f;
    tafilec *owner = nullptr;

  private:
    void drawbox(const bool &abort, trealcanvas &canvas, tinsetmode mode, tcolor colour);
};

class tfileinsetbox : public tinsetbox
{
  public:
    explicit tfileinsetbox(tafilec *owner);
    ~tfileinsetbox() override;

    std::string GetName() const override { return filename; }
    void drawcontent(const bool &abort, trealcanvas &canvas) override;
    void drawcontentcolour(const bool &abort, trealcanvas &canvas, tcolor colour) override;
    void drawcontentplot(const bool &abort, trealcanvas &canvas) override;
    float contentheight() override;
    float contentwidth() override;
    tfloatrect contentrect() override;
    void writedata(std::ostream &out) const override;
    bool readdata(std::istream &in) override;
    void unload() override;

    // The file loaded now, or null; loads it when it is due.
    tafilec *content();
    tafilec *loadedfile() const { return loaded_.get(); }
    // The named file as it is looked for: beside the owner's file when the
    // name has no folder of its own.
    std::string filepath() const;

    std::string filename;

  private:
    void drawfile(const bool &abort, trealcanvas &canvas, tinsetmode mode, tcolor colour);

    std::unique_ptr<tafilec> loaded_;
    std::time_t loadedtime_ = 0;
    // A file that could not be read is tried again only once it changes.
    std::time_t failedtime_ = 0;
};

class tinsetboxlist
{
  public:
    explicit tinsetboxlist(tafilec *owner) : owner_(owner) {}
    ~tinsetboxlist();
    tinsetboxlist(const tinsetboxlist &) = delete;
    tinsetboxlist &operator=(const tinsetboxlist &) = delete;

    tinsetbox *add(std::unique_ptr<tinsetbox> box);
    int32_t count() const { return int32_t(boxes_.size()); }
    tinsetbox *at(int32_t index) const { return boxes_.at(size_t(index)).get(); }
    void clear() { boxes_.clear(); }

    void paint(const bool &abort, trealcanvas &canvas);
    void paintcolour(const bool &abort, trealcanvas &canvas, tcolor colour);
    void paintplot(const bool &abort, trealcanvas &canvas);

    // The number of boxes, then each box's kind and own data.
    void write(std::ostream &out) const;
    // Appends the stored boxes; false, with the boxes read so far kept, when
    // the stream ends early or holds a kind other than a plain or a file box.
    bool read(std::istream &in);

  private:
    tafilec *owner_;
    std::vector<std::unique_ptr<tinsetbox>> boxes_;
};

} // namespace cadfiles
