#pragma once
// Where the main window's page tabs lie and which pages are shown, written to a file for
// scripts that drive the window from outside (the CPU benchmark picks each page by its tab
// and checks that the page it measures is the one it named). Written only when the
// environment variable TESMO_TAB_MAP names the file; it is rewritten whenever a tab bar
// moves or is resized, whenever another page is picked and whenever the protection line
// paints another state (the first values on screen), never on a timer.

class QWidget;

namespace tesmo {

// Watches the tab widgets under window for as long as it lives.
void WriteTabMapWhenAsked(QWidget& window);

}  // namespace tesmo
