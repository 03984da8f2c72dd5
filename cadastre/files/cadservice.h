// The factory through which the map document makes its cadastral map files.
#pragma once

// Registered at start-up.
void registercadastrefiles();
