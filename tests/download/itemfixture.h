/*
 * Helpers for comparing download records field by field. snapshot reads every field into a map
 * keyed by name, changedFields lists the names whose values differ between two such maps, and
 * fillAllFields sets each writable field from a seed. A test can snapshot a record before and
 * after an operation and then compare the changed names.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "model/itemdc.h"

namespace testfixture {

// Every field of a record, saved or not, by name: two records are the same
// download in the same state when their snapshots are equal.
inline QVariantMap snapshot(const ItemDC& item)
{
    // Values are stored as QVariant and later compared with QVariant equality, so a field set
    // again to an equal value does not count as changed.
    return {
        {QStringLiteral("play"), item.play()},
        {QStringLiteral("InitialURL"), item.initialURL()},
        {QStringLiteral("ActualURLURL"), item.actualURL()},
        {QStringLiteral("status"), item.status()},
        {QStringLiteral("percentDWL"), item.percentDWL()},
        {QStringLiteral("size"), item.size()},
        {QStringLiteral("source"), item.source()},
        {QStringLiteral("downloadedFileName"), item.downloadedFileName()},
        {QStringLiteral("extractedFileName"), item.extractedFileName()},
        {QStringLiteral("sizeCurrDownl"), item.sizeCurrDownl()},
        {QStringLiteral("sizeForView"), item.sizeForView()},
        {QStringLiteral("Archive1stVolumeFilename"), item.archive1stVolumeFilename()},
        {QStringLiteral("id"), item.id()},
        {QStringLiteral("speed"), item.speed()},
        {QStringLiteral("waiting"), item.waiting()},
        {QStringLiteral("timeMark"), item.timeMark()},
        {QStringLiteral("lastError"), item.lastError()},
        {QStringLiteral("priority"), item.priority()},
    };
}

// The names whose values differ between two snapshots.
inline QStringList changedFields(const QVariantMap& before, const QVariantMap& after)
{
    // Only the names in before are visited. A name present only in after is never listed. A name
    // missing from after reads as an invalid QVariant and is listed unless its old value was
    // invalid too.
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key()) != it.value()) {
            changed.append(it.key());
        }
    }
    changed.sort();
    return changed;
}

// Gives every field a value of its own, derived from seed, keeping the id.
inline void fillAllFields(ItemDC& item, int seed, int status = Failed, int play = PlayFailed)
{
    const QString tag = QString::number(seed);
    item.assignPlay(play);
    item.setInitialURL(QStringLiteral("http://initial.example/") + tag);
    item.setActualURL(QStringLiteral("http://actual.example/") + tag);
    item.assignStatus(status);
    // Worked for seed 3: percentDWL 13, size 5242880, sizeCurrDownl 2097152, speed 103.5, waiting
    // 23, timeMark 1000003, priority 53. For any seed from 0, sizeCurrDownl stays below size.
    item.setPercentDWL(10 + seed);
    item.setSize(1048576 * (seed + 2));
    item.setSizeCurrDownl(524288 * (seed + 1));
    item.setSource(QStringLiteral("source") + tag);
    item.setDownloadedFileName(QStringLiteral("/downloads/file") + tag + QStringLiteral(".rar"));
    item.setExtractedFileName({QStringLiteral("/downloads/movie") + tag + QStringLiteral(".avi"),
                               QStringLiteral("/downloads/notes") + tag + QStringLiteral(".txt")});
    item.setArchive1stVolumeFilename(QStringLiteral("/downloads/file") + tag +
                                     QStringLiteral(".part1.rar"));
    item.setSpeed(100.5 + seed);
    item.setWaiting(20 + seed);
    item.setTimeMark(1000000u + unsigned(seed));
    // For a seed from 0 this gives 1 to 11 and repeats every 11 seeds, so seeds 0 and 11 share
    // lastError 1.
    item.setLastError(1 + seed % 11);
    item.setPriority(50 + seed);
}

} // namespace testfixture
