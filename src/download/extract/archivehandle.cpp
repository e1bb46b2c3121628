/*
 * Implements the C-style archive handle calls on top of rar::RarArchive. An open allocates a
 * RarArchive and reports its result and flags through the caller's struct. The archive is handed
 * out as the handle only on success. The other calls check for a null handle and delegate to it.
 * CloseArchiveHandle closes and deletes the handle.
 */
#include "archivehandle.h"

#include <QDebug>

#include "rararchive.h"

namespace {

ArchiveHandle openHandle(const char* name, unsigned int mode, unsigned int* result,
                         unsigned int* flags, unsigned int* commentSize, unsigned int* commentState,
                         IStreamInfoManager* manager)
{
    *commentSize = 0;
    *commentState = 0;
    if (!name) {
        *result = RAR_EOPEN;
        return nullptr;
    }
    auto* handle = new rar::RarArchive(manager);
    *result = static_cast<unsigned int>(handle->open(QByteArray(name), mode));
    // Flags are written before the result check, so a failed open still reports them.
    if (flags) {
        *flags = handle->openFlags();
    }
    if (*result != RAR_SUCCESS) {
        delete handle;
        return nullptr;
    }
    return handle;
}

} // namespace

ArchiveHandle OpenArchiveHandleEx(ArchiveOpenDataEx* data, IStreamInfoManager* manager)
{
    if (!data) {
        return nullptr;
    }
    return openHandle(data->ArcName, data->OpenMode, &data->OpenResult, &data->Flags,
                      &data->CmtSize, &data->CmtState, manager);
}

ArchiveHandle OpenArchiveHandle(ArchiveOpenData* data, IStreamInfoManager* manager)
{
    if (!data) {
        return nullptr;
    }
    // Zero-initialised, so fields the narrow struct lacks, such as Flags and ArcNameW, start at 0.
    // The reported flags are not copied back.
    ArchiveOpenDataEx extended = {};
    extended.ArcName = data->ArcName;
    extended.OpenMode = data->OpenMode;
    extended.CmtBuf = data->CmtBuf;
    extended.CmtBufSize = data->CmtBufSize;
    ArchiveHandle handle = OpenArchiveHandleEx(&extended, manager);
    data->OpenResult = extended.OpenResult;
    data->CmtSize = extended.CmtSize;
    data->CmtState = extended.CmtState;
    return handle;
}

void SetArchiveCallback(ArchiveHandle handle, ArchiveCallback callback, intptr_t userData)
{
    if (handle) {
        handle->setCallback(callback, userData);
    }
}

int ReadArchiveHeader(ArchiveHandle handle, ArchiveHeaderData* header)
{
    if (!handle || !header) {
        return RAR_UNKNOWN;
    }
    return handle->readHeader(header);
}

int ProcessArchiveFile(ArchiveHandle handle, int operation, char* destPath, char* destName)
{
    if (!handle) {
        return RAR_UNKNOWN;
    }
    // Null paths become empty byte arrays.
    return handle->processFile(operation, QByteArray(destPath ? destPath : ""),
                               QByteArray(destName ? destName : ""));
}

int CloseArchiveHandle(ArchiveHandle handle)
{
    if (!handle) {
        qWarning() << "CloseArchiveHandle: no handle";
        return RAR_ECLOSE;
    }
    const bool closed = handle->close();
    // The handle is deleted even when closing failed, so it must not be used after any result.
    delete handle;
    return closed ? RAR_SUCCESS : RAR_ECLOSE;
}
