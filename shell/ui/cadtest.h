// The main menu's tests of the project against the cadastre: "Тест с КК"
// against the parcels of the online cadastre, "Тест с имотите" against the
// properties of the map's cadastral files, the findings going into the map
// file's error table; and the deletion of the properties outside the forest.
#pragma once

class tmapchild;

void cadastretest(tmapchild &window);
void propertytest(tmapchild &window);
// "Изтриване на имоти извън лесо"; the window redraws when anything went.
void deleteoutsideclick(tmapchild &window);
