#pragma once
// Where the read-only files that come with the program are found: beside the executable
// in a build tree, in <prefix>/share/tesmo once installed.

#include <QString>

namespace tesmo {

// The installed data directory as seen from the installed executable's directory
// (../share/tesmo for the usual layout); the build sets it from its install directories.
extern const char kDataDirectoryFromExecutable[];

// Demo.txt beside the executable when it is there, else in the installed data directory
// found relative to executableDirectory. A missing file is left for the demo to report.
QString DemoFilePath(const QString& executableDirectory);

}  // namespace tesmo
