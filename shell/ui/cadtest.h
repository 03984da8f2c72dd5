// "Тест с КК" of the main menu: the sub-compartments of the active map
// window's current map file against the parcels of the online cadastre, the
// findings going into the map file's error table.
#pragma once

class tmapchild;

void cadastretest(tmapchild &window);
