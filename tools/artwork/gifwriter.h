#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

// Writes frames of one size as a looping GIF89a: one shared palette, full
// transparency below half alpha, partly transparent pixels laid on white (the
// listings these animations sit on are white).
QByteArray encodeGif(const QVector<QImage>& frames, int delayMs);
