// The cadastral thematic maps' page over the registered list of maps.
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "shell/ui/cadthemes.h"
#include "shell/ui/optthemes.h"

// The list is held by reference and not copied, so it must live as long as these pages. Each
// change goes straight to it.
toptioncadthemepages::toptioncadthemepages(toptionscontext &context, tcadthemelistif &maps)
    : tthemepage(context), maps_(maps)
{
}

std::vector<std::pair<QString, QWidget *>> toptioncadthemepages::pages(QWidget *parent)
{
    QWidget *page = makepage(parent, {"TabSheet12", "CheckListBox2", "DrawGrid6", "cad"});
    return {{fromwin("Тематични карти кадастър"_w), page}};
}

int32_t toptioncadthemepages::mapcount() const
{
    return maps_.count();
}

std::string toptioncadthemepages::mapname(int32_t map) const
{
    return maps_.name(map);
}

bool toptioncadthemepages::mapshown(int32_t map) const
{
    return maps_.shown(map);
}

void toptioncadthemepages::setmapshown(int32_t map, bool shown)
{
    maps_.setshown(map, shown);
}

void toptioncadthemepages::selectmap(int32_t map)
{
    map_ = map;
}

int32_t toptioncadthemepages::classcount() const
{
    // A negative map_ means that no map is selected. It has no classes, and the methods below,
    // which pass map_ on unchecked, need a selected map and an item under this count.
    return map_ >= 0 ? maps_.classcount(map_) : 0;
}

tthemeclassform::tfields toptioncadthemepages::classfields(int32_t item)
{
    return fieldsof(maps_.classat(map_, item));
}

// The item is ignored because the pen mode belongs to the whole map: each class shows the same
// one.
uint8_t toptioncadthemepages::shownpenmode(int32_t)
{
    return maps_.penmode(map_);
}

void toptioncadthemepages::setpenmode(uint8_t mode)
{
    maps_.setpenmode(map_, mode);
}

bool toptioncadthemepages::editclassdialog(QWidget *owner, int32_t item)
{
    // Items count from 0 while the dialog gets a number from 1, so item 0 is passed as 1.
    Tfeditmapc dialog(owner, item + 1, maps_.classat(map_, item));
    return dialog.exec() == QDialog::Accepted;
}
