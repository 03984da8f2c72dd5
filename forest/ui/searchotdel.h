// The compartment page ("Отдели") of the query builder TfAllSearch: criteria,
// results, the compartment card, marks on the map and the cascade delete.
#pragma once

class QWidget;
class tafile;
class tmapwindow;

// The page over the map file's project for the builder's window; the
// project data module already points at the project.
QWidget *makeotdelsearchpage(tmapwindow &owner, tafile &map, QWidget *parent);
