#pragma once

namespace varnel {

// The test build of the window program only (varnel-testing, never shipped): started with
// VARNEL_TESTING_CONTROLS=<file>, it writes, whenever <file>.ask appears, one line per visible
// widget that has an objectName, "<objectName> <x> <y> <width> <height>" in screen pixels, into
// <file> (written whole, then put in place) and removes <file>.ask. So the Windows smoke run
// clicks a control by its name, wherever the layout puts it.
void StartTellingControlPlaces();

} // namespace varnel
