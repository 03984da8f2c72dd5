/*
 * Fills the pickers' lists from a map file and finds compartments and contours in them again. Each
 * item keeps a pointer to its map object and its Windows-1251 bytes; the lookups go by one or the
 * other, not by the shown text. lookupotdel() ties the parts together: it pads the typed number,
 * searches the list and, in the new mode, can add the compartment to the map and refill the list
 * around it.
 */
#include "forest/ui/pickerlists.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projdbfile.h"
#include "shell/ui/mapwinif.h"

#include <QByteArray>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace
{
constexpr int elementrole = Qt::UserRole;
constexpr int textrole = Qt::UserRole + 1;

// The list owns the item, but the element stays the map's: its pointer is good while the object
// lives, so a list must be refilled after one is deleted. The pointer is untyped, so compartment
// lists must be read with otdelat() and contour lists with contourat().
void additem(QListWidget &list, const std::string &text, void *element)
{
    auto *item = new QListWidgetItem(fromwin(text), &list);
    item->setData(elementrole, QVariant::fromValue(element));
    item->setData(textrole, QByteArray(text.data(), qsizetype(text.size())));
}

std::string itemtext(const QListWidget &list, int row)
{
    const QListWidgetItem *item = row >= 0 ? list.item(row) : nullptr;
    if (!item)
        return {};
    const QByteArray bytes = item->data(textrole).toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void *elementat(const QListWidget &list, int row)
{
    const QListWidgetItem *item = row >= 0 ? list.item(row) : nullptr;
    return item ? item->data(elementrole).value<void *>() : nullptr;
}

// A null element matches no row, so a map without a current object falls back to the first item.
int rowof(const QListWidget &list, const void *element)
{
    for (int row = 0; element && row < list.count(); ++row)
        if (elementat(list, row) == element)
            return row;
    return -1;
}
} // namespace

void fixedpitch(QListWidget &list)
{
    // The items are right-aligned by their leading blanks.
    list.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void fillotdels(QListWidget &list, const tafile &map)
{
    const QSignalBlocker quiet(list);
    list.clear();
    std::vector<std::pair<std::string, totdel *>> items;
    const totdellist &otdels = map.otdels();
    // The padding makes byte order follow the number: "    9" sorts before "   10", as a blank is
    // below a digit. Equal texts keep the map's order.
    for (int32_t i = 0; i < otdels.count(); ++i)
        items.emplace_back(miktowin(padleft(otdels.at(i)->name, 5)), otdels.at(i));
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[text, otdel] : items)
        additem(list, text, otdel);
    // On an empty list row 0 is out of range, and selectrow() then leaves nothing selected.
    const int current = rowof(list, map.curotdel);
    selectrow(list, current >= 0 ? current : 0);
}

void fillpods(QListWidget &list, const tafile &map, const totdel *otdel)
{
    const QSignalBlocker quiet(list);
    list.clear();
    for (tcontour *c = otdel ? otdel->contours : nullptr; c; c = c->next)
        additem(list, normpod(miktowin(c->name)), c);
    const int current = rowof(list, map.curcontour);
    selectrow(list, current >= 0 ? current : 0);
}

void fillfiles(QComboBox &combo, const tmapchild *window, const tafile &inwork)
{
    const QSignalBlocker quiet(combo);
    combo.clear();
    std::vector<tafile *> files;
    for (int32_t i = 0; window && i < window->mapfilecount(); ++i)
        files.push_back(window->mapfile(i));
    // The map in work may not be among the window's files, and without a window there are none;
    // adding it makes sure the combo can select it. The cast is needed as fileat() gives back
    // non-const pointers.
    if (std::find(files.begin(), files.end(), &inwork) == files.end())
        files.push_back(const_cast<tafile *>(&inwork));
    for (tafile *file : files) {
        combo.addItem(fromwin(file->name), QVariant::fromValue(static_cast<void *>(file)));
        if (file == &inwork)
            combo.setCurrentIndex(combo.count() - 1);
    }
}

tafile *fileat(const QComboBox &combo, int index)
{
    return index >= 0 && index < combo.count() ? static_cast<tafile *>(combo.itemData(index).value<void *>())
                                               : nullptr;
}

int findtext(const QListWidget &list, std::string_view text)
{
    for (int row = 0; row < list.count(); ++row)
        if (itemtext(list, row) == text)
            return row;
    return -1;
}

// A row out of range clears the current item. No signal goes out, so the caller must itself update
// what depends on the selection.
void selectrow(QListWidget &list, int row)
{
    const QSignalBlocker quiet(list);
    if (row >= 0 && row < list.count()) {
        list.setCurrentRow(row);
        list.scrollToItem(list.item(row));
    } else {
        list.setCurrentRow(-1);
    }
}

std::string selectedtrimmed(const QListWidget &list)
{
    return trimblanks(itemtext(list, list.currentRow()));
}

totdel *otdelat(const QListWidget &list, int row)
{
    return static_cast<totdel *>(elementat(list, row));
}

tcontour *contourat(const QListWidget &list, int row)
{
    return static_cast<tcontour *>(elementat(list, row));
}

// For " 12 " the result is "   12", the same bytes fillotdels() gives the item.
std::string otdelitemtext(std::string_view typed)
{
    // Blanks typed around the number would otherwise keep it from its item.
    return padleft(trimblanks(typed), 5);
}

totdellookup lookupotdel(QListWidget &list, QLineEdit &field, tafile &map, bool newmode, int &row)
{
    const std::string text = towin(field.text());
    // Stays -1 for a compartment created below, whose item is then the list's current row.
    row = findtext(list, otdelitemtext(text));
    if (row >= 0) {
        selectrow(list, row);
        return totdellookup::found;
    }
    const std::string typed = trimblanks(text);
    if (!newmode) {
        showmsg("Не е намерен такъв отдел."_w);
    } else if (showmsgdlg(std::string("Не е намерен отдел с номер "_w) + typed +
                              std::string(". Желаете ли да го създадете?"_w),
                          mtConfirmation, mbYesNo, 0) == mrYes) {
        if (totdel *created = map.addotdel(wintomik(typed))) {
            // Undone, the compartment leaves the map again.
            map.undo().add(new taddotdelcmd(map, created));
            // Set before the list is refilled, since fillotdels() selects the map's current
            // compartment.
            map.curotdel = created;
            map.markchanged();
            fillotdels(list, map);
            return totdellookup::created;
        }
        return totdellookup::missing;
    }
    field.setFocus();
    return totdellookup::missing;
}

// The dialog is the QObject parent and so deletes this object. The controls are held by plain
// pointers and must outlive the last update().
tfocuscolours::tfocuscolours(QWidget *dialog, std::initializer_list<QWidget *> controls)
    : QObject(dialog), controls_(controls)
{
    update(nullptr);
}

// Null, or a widget outside controls_, turns them all white.
void tfocuscolours::update(const QWidget *focused)
{
    for (QWidget *control : controls_) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Base,
                         control == focused ? palette.color(QPalette::ToolTipBase) : Qt::white);
        control->setPalette(palette);
    }
}

tformparams &pickerplacement(const std::string &section)
{
    tcollection &list = paramslist();
    // The list may hold objects of other types, which the cast skips.
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tformparams *>(list.at<tbaseobj>(i)); p && p->section() == section)
            return *p;
    return *new tformparams(section); // the list owns it
}
