// The sketch of a compartment or a sub-compartment: the users' own RTF
// layout with its placeholders filled from the project, its header and
// footer blocks made the page's header and footer, the map around the
// compartment or sub-compartment drawn at the map scale as a picture at the
// bottom of the first page, and the present and future composition tables.
// The result is an RTF document for the word processor.
#pragma once

#include "platform/richtext/rtflayout.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class tafile;
class T_dmNom;
struct tsketchparams;
class tcontour;
class totdel;

namespace reports
{

// The header block (between two "$глава$") and the footer block (between two
// "$пета$") as pieces of RTF with the formatting in force where they began,
// cut out of the layout with their markers and the line end after the second
// marker; a line end right after the first marker is no part of a block. A
// block with one marker runs to the end of the text; without one it is empty.
struct tlayoutblocks {
    std::string header, footer;
};
tlayoutblocks cutblocks(richtext::RtfLayout &layout);

// A placeholder (with its dollar signs, and the blank where it takes one)
// and its value (Windows-1251).
using tplaceholders = std::vector<std::pair<std::string, std::string>>;

// The pages of so many lines of text when the first page holds firstpage
// centimetres of it and the others page centimetres.
int32_t expectedpages(size_t lines, double firstpage, double page);
// "1 страница", "3 страници".
std::string pagecounttext(int32_t pages);

// The page geometry of a sketch in centimetres on A4.
struct tsketchgeometry {
    double left = 0, right = 0, top = 0, bottom = 0; // the text frame
    double picleft = 0, picright = 0, pictop = 0, picbottom = 0;
};
// The frame from the margins, the picture of the size at map scale (width
// w, height h) placed on the footer (of that height) at the frame's bottom:
// the whole width less 0.5 on each side with "разширение", otherwise
// centred and cut to that width; cut at the foot of the header.
tsketchgeometry sketchgeometry(const tsketchparams &params, double w, double h, double header = 0,
                               double footer = 0);

class TFrvskica
{
  public:
    // The compartment (as the map names it) and the sub-compartment (as the
    // map names it, MIK); an empty sub-compartment asks for the compartment's
    // sketch. They become the map's current compartment and contour.
    TFrvskica(tafile &map, const std::string &otdel, const std::string &pod);

    // The compartment or sub-compartment asked for is on the map; otherwise
    // error() says which is not.
    bool found() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    bool subcompartment() const { return podflag_; }
    // "Схема на подотдел 12/а", "Схема на отдел 12" (Windows-1251).
    std::string title() const;

    // The values of the header, footer and body placeholders.
    tplaceholders headervalues() const;
    tplaceholders footervalues() const;
    tplaceholders bodyvalues(T_dmNom *nom);
    // The texts of the two tables, the title row first; a compartment sketch has none.
    std::vector<std::vector<std::string>> presentgrid(T_dmNom *nom);
    std::vector<std::vector<std::string>> futuregrid(T_dmNom *nom);

    // The map picture of width × height centimetres at the resolution (dots
    // per centimetre) as PNG; empty when there is nothing to draw.
    std::string picture(double width, double height, double dotspercm, bool fill);

    // The document from the layout file (or the program folder's file of its
    // name): false with the message when the layout cannot be read, and then
    // nothing is made.
    bool make(const tsketchparams &params, T_dmNom *nom, std::string &rtf, std::string &message);

  private:
    // Reads the layout, cuts its blocks out and fills them and the body.
    bool RvSystemBeforePrint(const tsketchparams &params, T_dmNom *nom, std::string &message);
    // The two tables after the body.
    void RvSystemPrint();
    // The page set-up, the header and the footer, as RTF.
    std::string RvSystemNewPage() const;
    // The map picture's frame, as RTF; empty when there is nothing to draw.
    std::string ReportShell1RowPrint(const tsketchparams &params);

    tafile &map_;
    std::string otdel_, pod_;
    bool podflag_ = false;
    totdel *entry_ = nullptr;
    tcontour *contour_ = nullptr;
    std::string error_;
    richtext::RtfLayout layout_;
    tsketchgeometry geometry_;
    std::string header_, footer_; // filled blocks
    std::vector<std::vector<std::string>> presentrows_, futurerows_;
};

// Makes the sketch into the file (written aside, put in place when whole).
// False with the message; the file is then as it was.
bool writesketch(tafile &map, const std::string &otdel, const std::string &pod, const tsketchparams &params,
                 T_dmNom *nom, const std::filesystem::path &file, std::string &message);

// The file a sketch is written to: the project's folder and the title with
// what a file name cannot hold replaced.
std::filesystem::path sketchfile(const tafile &map, const std::string &title);

} // namespace reports
