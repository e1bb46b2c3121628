/*
 * Computes a table-driven CRC one byte at a time from a 256-entry table that makeTable builds at
 * compile time.
 */
#include "stringcrc32.h"

#include <array>

namespace utilities {

namespace {

constexpr quint32 kPolynomial = 0x04C11DB7u;

// Each entry is its index moved to the top byte and then put through eight shift-and-XOR steps,
// one per bit, which is the work the table saves per byte.
constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<quint32, 256> kTable = makeTable();

} // namespace

void StringCrc32::add(const char* data, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        const auto byte = static_cast<quint8>(data[i]);
        // The register's top byte XOR the input byte selects the entry; the register shifts up one
        // byte and absorbs that entry.
        m_register = (m_register << 8) ^ kTable[((m_register >> 24) ^ byte) & 0xFFu];
    }
}

void StringCrc32::addString(const QString& text)
{
    // QString::toLatin1 turns characters outside Latin-1 into "?".
    const QByteArray bytes = text.toLatin1();
    add(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

void StringCrc32::addLowerCase(const QString& text)
{
    addString(text.toLower());
}

} // namespace utilities
