#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

// Writes square images (at most 256 px) as one .ico file of PNG entries, in
// the order given; readers that take a single picture take the first.
QByteArray encodeIco(const QVector<QImage>& images);
