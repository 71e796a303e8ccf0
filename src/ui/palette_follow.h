#pragma once
// The parts of the main window that carry colours of their own (the grids' title rows,
// the charts, the red and blue texts) follow the desktop's light or dark palette: set at
// start and again whenever the desktop's palette changes.

#include <QPalette>

namespace tesmo {

class MainWindowLayout;

void FollowPalette(MainWindowLayout& ui, const QPalette& palette);

}  // namespace tesmo
