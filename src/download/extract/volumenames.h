#pragma once

#include <QByteArray>
#include <QList>

namespace rar {

// Candidate volumes after the first one; a set ends long before.
const int kMaxFollowingVolumes = 999;

// The name of the volume after name. With partNumbering the last group of
// digits before the extension counts up keeping its width ("x.part09.rar"
// gives "x.part10.rar"); a name without such digits, or without
// partNumbering, uses extensions: ".rar", ".r00" ... ".r99", ".s00" ...
QByteArray nextVolumeName(const QByteArray& name, bool partNumbering);

// Whether a first volume's name carries a part number ("x.part1.rar").
bool hasPartNumber(const QByteArray& name);

// Up to count names of the volumes after first, in order.
QList<QByteArray> followingVolumeNames(const QByteArray& first, bool partNumbering, int count);

} // namespace rar
