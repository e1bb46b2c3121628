#pragma once

#include "settings/storageinterface.h"

namespace settings {

// Settings of the current run only: never loaded, never saved.
class MemoryStorage final : public StorageInterface
{
public:
    void load() override {}
    void save() override {}
};

MemoryStorage& memoryStorage();

} // namespace settings
