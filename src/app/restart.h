#pragma once
// Starting the desktop program again in another mode (serial port or network server): a new
// copy, detached, with the arguments this one had, after this one has let go of its
// single-instance name; this one then ends.

#include <QString>
#include <QStringList>

namespace tesmo {

// The arguments (without the program) for the new copy: this run's, without --connect,
// which would override the source just chosen.
QStringList RestartArguments(const QStringList& arguments);

// Starts program detached with arguments; a password the secret store could not keep goes
// to the new copy alone, in its environment. False, with the system's words, when it did
// not start.
bool StartDetached(const QString& program, const QStringList& arguments,
                   const QString& sessionPassword, QString* error = nullptr);

// Told when the new copy did not start; this one goes on.
QString RestartFailedText(const QString& error, bool chinese);

}  // namespace tesmo
