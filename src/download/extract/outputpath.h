#pragma once

#include <QString>
#include <QStringList>

// Where extracted entries may go: only below the destination folder, whatever
// their archived names say and whatever links lie on the way.
namespace extract {

// The components of an archived name below the folder ("." and empty ones
// dropped); empty when the name would leave it (absolute, or with "..") or
// holds a control character or bytes that were no valid text.
QStringList containedComponents(const QString& archived);

// Whether a symbolic link made at linkComponents below folder and pointing
// at target (relative to the link's folder) leads to a place below folder,
// resolved through the links already on disk. A ".." is taken only out of
// a folder that is no link, since what it leads to elsewhere can change as
// later entries make or replace links.
bool linkTargetContained(const QString& folder, const QStringList& linkComponents,
                         const QString& target);

// folder joined with the components, with exactly one separator between.
QString joinPath(const QString& folder, const QStringList& components);

// Creates folder and the folders of the entry at components below it and
// returns the entry's path; empty, with the cause logged, when a link on the
// way leads outside the folder or a folder cannot be made. With source (a
// hard link's target, also below folder) that is checked the same way.
QString prepareOutputPath(const QString& folder, const QStringList& components,
                          const QStringList& source = QStringList());

// The files an archive is read from, which no entry may replace: its first
// volume and, for a volume set, every name a later volume may have in
// either numbering scheme, as the later ones may still be downloading.
class ArchiveVolumes
{
public:
    ArchiveVolumes() = default;
    ArchiveVolumes(const QString& first, bool volumeSet);

    // Whether path names one of them, links on its way followed.
    bool contains(const QString& path) const;

private:
    QString m_folder; // canonical
    QString m_first;  // file name
    bool m_volumeSet = false;
};

// Removes a file or link at path (never a folder); true when nothing is left.
bool removeNonDirectory(const QString& path);

// Why an entry's data is not whole, as the log says it.
QString checksumFault();
// size -1: unknown.
QString lengthFault(qint64 length, qint64 size);
QString readFault(qint64 after, const QString& cause);
QString writeFault(const QString& cause);

// Removes the file at path that the archived entry was written to, whose
// data proved broken (why says how), so that nothing stays under the
// entry's name looking whole; logs the entry and why.
void removeBrokenEntry(const QString& path, const QString& entry, const QString& why);

// Opens path for writing, truncated, replacing a file or link that is there
// and never following one; -1 with the cause logged on failure.
int createOutputFile(const QString& path);

} // namespace extract
