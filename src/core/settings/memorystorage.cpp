/*
 * Hands out one process-wide MemoryStorage, created on first use.
 */
#include "memorystorage.h"

namespace settings {

MemoryStorage& memoryStorage()
{
    static MemoryStorage storage;
    return storage;
}

} // namespace settings
