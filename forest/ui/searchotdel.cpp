#include "forest/ui/searchotdel.h"

#include <QWidget>

QWidget *makeotdelsearchpage(tmapwindow &, tafile &, QWidget *parent)
{
    return new QWidget(parent);
}
