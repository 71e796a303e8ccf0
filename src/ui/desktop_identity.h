#pragma once
// How the desktop tells the program's windows apart: the name of its desktop entry, by which
// docks and compositors match a window to its launcher, and the icon every window carries.

#include <QIcon>

namespace tesmo {

// The desktop entry's file name without ".desktop"; also the AppStream id and icon name.
inline constexpr char kDesktopEntryName[] = "io.github.tesmo.Tesmo";

// The program's icon in every size it is drawn in.
QIcon ProgramIcon();

// Names the desktop entry and sets the icon for every window created from now on.
void ApplyDesktopIdentity();

}  // namespace tesmo
