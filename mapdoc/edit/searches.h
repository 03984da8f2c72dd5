// Searches over a map file (the nearest line, element counts), the linking of
// cut-out contours to the contours they lie in, the point list of a
// sub-compartment and centring the map window; the tafile members live in
// searches.cpp. Also the removal of the temporary KML files at the end of a run.
#pragma once

// Once at the end of the run: when a KML file was written, every plain
// "*.kml" file of this run's KML folder (kmltempfolder) is deleted, then the
// folder when it is empty; files of other programs are never touched.
// Failures are ignored.
void kmlcleanup();
