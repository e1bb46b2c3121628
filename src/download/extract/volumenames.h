#pragma once

#include <QByteArray>

namespace rar {

// The name of the volume after name. With partNumbering the last group of
// digits before the extension counts up keeping its width ("x.part09.rar"
// gives "x.part10.rar"); a name without such digits, or without
// partNumbering, uses extensions: ".rar", ".r00" ... ".r99", ".s00" ...
QByteArray nextVolumeName(const QByteArray& name, bool partNumbering);

// Whether a first volume's name carries a part number ("x.part1.rar").
bool hasPartNumber(const QByteArray& name);

// Whether nextVolumeName, applied again and again from first, reaches
// name: told from the name itself, however far on that volume lies.
bool followsInSet(const QByteArray& first, const QByteArray& name, bool partNumbering);

} // namespace rar
