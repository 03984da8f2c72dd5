// The code-driven report builder: the report's code places texts, lines and
// boxes on pages in millimetres, with a page-header event at every new page,
// a page-footer event before a page is finished, tab-stop lines and
// word-wrapped paragraphs, and gets the page stream back at the end.
#pragma once

#include "platform/report/pagestream.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace report
{

struct PageSetup {
    double width = 210;  // mm, as the paper lies (landscape: wider than high)
    double height = 297; // mm
    double left = 10;    // margins in mm; the bottom one limits the lines
    double top = 10;
    double right = 10;
    double bottom = 10;

    static PageSetup a4(bool landscape = false);
};

// Sides of a tab-stop cell that get a rule.
enum Border : unsigned { none = 0, leftside = 1, rightside = 2, topside = 4, bottomside = 8, box = 15 };

struct TabStop {
    double x = 0;     // mm from the paper's left edge
    double width = 0; // mm
    Align align = Align::left;
    unsigned borders = none;
    double shading = 0; // per cent of black behind the text
};

class Builder
{
  public:
    explicit Builder(PageSetup setup = {});

    // Events. The new-page event runs at the top of every page and leaves the
    // cursor where the page's body starts; the page-footer event runs before
    // a page is finished (also the last one).
    std::function<void(Builder &)> onnewpage;
    std::function<void(Builder &)> onpagefooter;
    // Runs as each page starts, with its number, before the new-page event:
    // the status window's progress. What it throws ends the build.
    std::function<void(int page)> onprogress;

    const PageSetup &setup() const { return setup_; }
    double pagewidth() const { return setup_.width; }
    double pageheight() const { return setup_.height; }

    // The current page number, from 1; 0 before the first page.
    int page() const { return int(pages_.size()); }
    // A text that stands for the total page count; it is replaced when the
    // document is finished, so it may be printed on any page.
    static std::string_view pagecount();

    // Finishes the current page and starts the next one.
    void newpage();
    // Starts the first page unless one is open; the new-page event runs.
    void beginpage() { ensurepage(); }
    // Finishes the last page; the builder is empty afterwards.
    Document finish(std::string title = {});

    // The cursor: where the next line prints; newline() returns to the x of
    // the last gotoxy().
    void gotoxy(double x, double y);
    void gotoy(double y) { gotoxy(linex_, y); }
    double x() const { return x_; }
    double y() const { return y_; }
    void newline();
    // Whole lines of the current font left above the bottom margin.
    int linesleft() const;
    // The lowest y a line may reach.
    double bottomlimit() const { return setup_.height - setup_.bottom; }

    Font &font() { return font_; }
    const Font &font() const { return font_; }
    void setfont(const Font &font) { font_ = font; }
    double lineheight() const;

    // Texts on the cursor's line.
    void print(std::string_view text);                 // at the cursor; the cursor moves on
    void printleft(double x, std::string_view text);   // starting at x
    void printright(double x, std::string_view text);  // ending at x
    void printcenter(double x, std::string_view text); // centred on x
    void printcentered(std::string_view text);         // centred on the page width
    // A text in a box (mm) at any place, clipped to it when asked.
    void text(double x, double y, double w, std::string_view text, Align align = Align::left,
              bool clip = false);

    void line(double x1, double y1, double x2, double y2, double pen = 0);
    void rect(double x, double y, double w, double h, double pen = 0, uint32_t fill = nofill,
              uint32_t color = black);
    void image(double x, double y, double w, double h, std::string encoded);

    // Tab-stop lines: texts go into the cells from left to right; the line
    // ends after the last cell (or with endtabs()).
    void cleartabs();
    void settab(const TabStop &tab) { tabs_.push_back(tab); }
    void tab(std::string_view text);
    void endtabs();

    // The memo buffer: a text word-wrapped between left and right (mm), one
    // printed line per wrapped line from the cursor's line on; line breaks in
    // the text are kept. Pages break as lines run out.
    void printmemo(double left, double right, std::string_view text);

    // The lines a text takes in the given width; line breaks in the text
    // are kept, a word wider than the width is cut by characters, or with
    // wholewords stands whole on a line of its own.
    static std::vector<std::string> wrap(const Font &font, std::string_view text, double width,
                                         bool wholewords = false);

  private:
    void ensurepage();
    void finishpage();
    void add(Item item);
    Item textitem(double x, double w, std::string_view text, Align align) const;

    PageSetup setup_;
    std::vector<Page> pages_;
    bool open_ = false;
    bool inheader_ = false;
    bool infooter_ = false;
    Font font_;
    double x_ = 0;
    double y_ = 0;
    double linex_ = 0;
    std::vector<TabStop> tabs_;
    size_t nexttab_ = 0;
};

} // namespace report
