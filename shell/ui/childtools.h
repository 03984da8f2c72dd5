// What the map window does for the rest of the program: it marks the current
// contour or compartment, brings an object into view, opens the cards of what
// is clicked or chosen, locates the findings of the error list, and runs the
// tests on its current map file. Free functions over the window, so that the
// window's own unit stays with its lifecycle, painting and navigation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TMDIChild;
class taffinetrans;
class tafile;
class tcardservice;
class tchooserservice;
class tnomservice;
class tformservice;
enum class tforestform : uint8_t;
class tcontour;
class tgobject;
class totdel;
struct terror;

// --- Marks ---------------------------------------------------------------
// The marked contour or compartment is drawn selected over the map at every
// expose until another takes its place.
void markobject(TMDIChild &window);
// The contour becomes current (a cadastral one in the active cadastral file)
// and takes the mark.
void markcontour(TMDIChild &window, tcontour *contour);
// The compartment becomes current and takes the mark.
void markotdel(TMDIChild &window, totdel *otdel);

// --- Locating ------------------------------------------------------------
// The current contour with the following parts of its name: only marked when
// it already lies in the view (unless forced), else shown with a third of its
// size around it.
void showcurcontour(TMDIChild &window, bool force);
// The same for the current object of the current map file's active
// cadastral file, by the bounds of that contour alone.
void showcurcadobject(TMDIChild &window, bool force);
// A sub-compartment, or with an empty sub-compartment name the compartment,
// of the current map file. A name that does not exist changes nothing.
void showbynumber(TMDIChild &window, const std::string &compartment, const std::string &subcompartment,
                  bool force);
// What a finding of the error list names: the hunting contour, the
// sub-compartment (zoomed to and marked), or its card.
void showfinding(TMDIChild &window, const terror &finding);
// The property that a cross-check finding names by its full identifier:
// its cadastral file becomes the active one and the property is marked and
// its card opened; false when no cadastral file of the map holds it.
bool showproperty(TMDIChild &window, const terror &finding);
// The error list of the current map file with this window as its host.
void showerrors(TMDIChild &window);

// --- Cards ---------------------------------------------------------------
// Makes the element current and marks it; with card, its card opens when the
// forms are there. Names of the map are in MIK.
void showcard(TMDIChild &window, tgobject *element, bool card);
// The choosers; false without the forms or when not confirmed.
bool choosepodotdel(TMDIChild &window);
void showchosenpodotdel(TMDIChild &window);
bool chooseotdel(TMDIChild &window);
// The compartment card on the compartment (null: the map's current one, or
// the first row without one). A compartment given becomes current and, where
// the project takes edits, gets its row when the project's table lacks it.
void showotdeli(TMDIChild &window, tafile &map, totdel *otdel);
// The compartment card on the map's current compartment, when there is one.
void otdelcardof(TMDIChild &window, tafile &map);
void showchosenotdel(TMDIChild &window);
// The name typed, in MIK.
bool asknewpodotdel(TMDIChild &window, std::string &name);
// The compartment chooser in new mode: true when the map's current
// compartment is one just created.
bool asknewotdel(TMDIChild &window);
// The number dialog (numbers in Windows-1251; see tchooserservice::asknumber);
// false without the forms or when not confirmed.
bool asknumber(TMDIChild &window, std::string &otdel, std::string &pod, bool otdelonly,
               const tgobject *element);
// The sub-compartment or compartment whose label is nearest to the cursor
// point (cursorpoint) over every map file of the window.
void pointpodotdel(TMDIChild &window);
void pointotdel(TMDIChild &window);
// Registers the forms' cards or choosers (null: none) and enables or
// disables the menu commands that open them.
void installcardservice(tcardservice *service);
void installchooserservice(tchooserservice *service);
void installnomservice(tnomservice *service);
void installformservice(tformservice *service);
// The report dispatcher makes the report commands live.
class treportservice;
void installreportservice(treportservice *service);
// runreport for the window's current map file when it has a project holder.
void runreportof(TMDIChild &window, int32_t number);
// The nomenclature chooser of a kind over the project of the current map
// file, with the project data module pointed at it; nothing without a map
// file or a project code, or without the forms.
void shownomenclature(TMDIChild &window, int32_t kind);
// A search or group edit of the forest forms over the current map file, with
// the project data module pointed at its project; the window redraws after
// it, so that marks set there show. Nothing without a map file or the form.
void showforestform(TMDIChild &window, tforestform form, int32_t page);

// --- Tests and map tools -------------------------------------------------
// One check on the current map file with a progress window; the window is
// not repainted.
void naturatest(TMDIChild &window);
void test1gt(TMDIChild &window);
void sitetest(TMDIChild &window);
void hcvtest(TMDIChild &window);
// The current map file's extents recomputed after the user confirms.
void extendmap(TMDIChild &window);

// The transformation dialog (Tfedittrans) of the map on a page (0 affine, 1
// translation, 2 rotation, 3 scaling, 4 coordinate systems), shown modally
// over the window's point pairs. Its result: 100 the transformation was
// applied, 101 show again, 102 the user wants to indicate a point, anything
// else ends. Registered by the part that builds the dialog.
using tedittransdialog = std::function<int(TMDIChild &owner, tafile &map, taffinetrans &pairs, int32_t page)>;
void setedittransdialog(tedittransdialog dialog);
bool edittransavailable();
// The dialog in a loop: an indicated point becomes a new pair, its source and
// target both that point, named by its number in the list.
void transform(TMDIChild &window, int32_t page);
