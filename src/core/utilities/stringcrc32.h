#pragma once

#include <QString>

#include <cstdint>

namespace utilities {

// CRC-32/MPEG-2 of a string's Latin-1 bytes: MSB first, no reflection and no
// final XOR. Names cached add-on thumbnails.
class StringCrc32
{
public:
    StringCrc32() = default;

    void add(const char* data, unsigned length);
    // Characters outside Latin-1 count as "?".
    void addString(const QString& text);
    void addLowerCase(const QString& text);

    quint32 result() const { return m_register; }

private:
    quint32 m_register = 0xFFFFFFFFu;
};

} // namespace utilities
