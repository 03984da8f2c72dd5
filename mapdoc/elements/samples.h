// The samples that the owner-drawn type lists show beside their items: a
// line of the type and the sign of the number, made by the map elements
// themselves. Registered with the list helpers at the engine's start.
#pragma once

void registersamplemaker();
void unregistersamplemaker();
