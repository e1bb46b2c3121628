#pragma once

#include <QByteArray>

// The cipher of the stored site accounts: DES in 64-bit cipher-feedback mode
// under the key of the setting AccountCipherKey (made odd-parity), with that
// key as the starting vector and the feedback position at 0 for every call,
// so equal input always gives equal output. No padding: out gets in's length.
namespace utilities {

// False when the configured key is not 16 hexadecimal digits or DES rejects
// it as weak or semi-weak; out is then of no use.
bool encipherBytes(const QByteArray& in, QByteArray& out);
bool decipherBytes(const QByteArray& in, QByteArray& out);

} // namespace utilities
