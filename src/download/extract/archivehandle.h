#pragma once

#include <cstdint>

class IStreamInfoManager;

namespace rar {
class RarArchive;
}

// The handle interface through which the extraction reads RAR archives,
// volume after volume, also while they are still being downloaded.
using ArchiveHandle = rar::RarArchive*;

// Result codes of every handle call.
enum ArchiveResult : int {
    RAR_SUCCESS = 0,
    RAR_END_ARCHIVE = 10,
    RAR_NO_MEMORY = 11,
    RAR_BAD_DATA = 12,
    RAR_BAD_ARCHIVE = 13,
    RAR_UNKNOWN_FORMAT = 14,
    RAR_EOPEN = 15,
    RAR_ECREATE = 16,
    RAR_ECLOSE = 17,
    RAR_EREAD = 18,
    RAR_EWRITE = 19,
    RAR_SMALL_BUF = 20,
    RAR_UNKNOWN = 21,
};

enum ArchiveOpenMode : unsigned int {
    RAR_OM_LIST = 0,
    RAR_OM_EXTRACT = 1,
    RAR_OM_LIST_INCSPLIT = 2,
};

enum ArchiveOperation : int {
    RAR_SKIP = 0,
    RAR_TEST = 1,
    RAR_EXTRACT = 2,
};

// Callback messages.
enum ArchiveCallbackMessage : unsigned int {
    // p1: the volume name (char*, a buffer of RAR_VOLUME_NAME_SIZE bytes
    // the callback may rewrite), p2: RAR_VOL_ASK or RAR_VOL_NOTIFY.
    RAR_CHANGE_VOLUME = 0,
    // p1: the data (const char*), p2: its size.
    RAR_PROCESS_DATA = 1,
    // p1: a buffer (char*), p2: its size. Never sent: RAR decryption is not
    // available, so an encrypted archive fails instead of asking.
    RAR_NEED_PASSWORD = 2,
};

enum ArchiveVolumeQuestion : int {
    RAR_VOL_ASK = 0,
    RAR_VOL_NOTIFY = 1,
};

const int RAR_VOLUME_NAME_SIZE = 1024;

// Answer -1 to stop, 0 to go on.
using ArchiveCallback = int (*)(unsigned int message, intptr_t userData, intptr_t p1, intptr_t p2);

// Flags of a header.
enum ArchiveHeaderFlags : unsigned int {
    RAR_HF_SPLIT_BEFORE = 0x01, // continues from a previous volume
    RAR_HF_SPLIT_AFTER = 0x02,
    RAR_HF_ENCRYPTED = 0x04,
    RAR_HF_DIRECTORY = 0xE0, // all three bits
};

// Flags reported by the extended open.
enum ArchiveOpenFlags : unsigned int {
    RAR_OF_VOLUME = 0x0001,
    RAR_OF_SOLID = 0x0008,
    RAR_OF_NEW_NUMBERING = 0x0010,
    RAR_OF_ENCRYPTED_HEADERS = 0x0080,
    RAR_OF_FIRST_VOLUME = 0x0100,
};

struct ArchiveOpenData
{
    char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct ArchiveOpenDataEx
{
    char* ArcName;
    wchar_t* ArcNameW;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Flags;
    unsigned int Reserved[32];
};

struct ArchiveHeaderData
{
    char ArcName[260];
    char FileName[260]; // the entry's path inside the archive, "/" separated
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    // The high 32 bits of the sizes, for entries of 4 GiB and more.
    unsigned int PackSizeHigh;
    unsigned int UnpSizeHigh;
};

// Opens the archive (its first volume) with a manager that may be null: then
// every file is an ordinary file. Null with OpenResult set on failure.
ArchiveHandle OpenArchiveHandle(ArchiveOpenData* data, IStreamInfoManager* manager);
ArchiveHandle OpenArchiveHandleEx(ArchiveOpenDataEx* data, IStreamInfoManager* manager);
void SetArchiveCallback(ArchiveHandle handle, ArchiveCallback callback, intptr_t userData);
// 0 with the next entry filled in, RAR_END_ARCHIVE after the last one.
int ReadArchiveHeader(ArchiveHandle handle, ArchiveHeaderData* header);
// Skips, tests or extracts the entry of the last header. Extraction writes it
// under destPath (a folder, with or without a closing separator) at its
// archived path, never outside that folder; destName is kept but not used.
// A file whose data proves broken (its checksum fails, it ends before its
// size) is removed again; one cut short by a stop keeps what was written.
int ProcessArchiveFile(ArchiveHandle handle, int operation, char* destPath, char* destName);
// Frees the handle; RAR_ECLOSE for a null handle.
int CloseArchiveHandle(ArchiveHandle handle);
