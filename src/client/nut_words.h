#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace tesmo {

// Splits one line of the network UPS protocol into its words as upsd writes them: words
// apart by blanks, a word in double quotes may hold blanks, and a backslash takes the next
// character as it is (\" and \\ inside a quoted value). nullopt for a quote left open.
std::optional<QList<QByteArray>> SplitNutWords(QByteArrayView line);

// One word as a command argument: quoted, with " and \ escaped, when it needs it.
QByteArray QuoteNutWord(QByteArrayView word);

}  // namespace tesmo
