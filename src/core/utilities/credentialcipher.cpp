/*
 * Reads the AccountCipherKey setting as an eight-byte DES key and runs DES in 64-bit
 * cipher-feedback mode over a buffer, through one routine for both directions. The two public
 * functions differ only in the direction flag and in the name given in their warnings. The setting
 * is read again on every call, so a changed key applies from the next call.
 */
#include "credentialcipher.h"

#include <cstring>

#include <openssl/des.h>

#include <QRegularExpression>
#include <QtGlobal>

#include "settings/definitions.h"

namespace utilities {

namespace {

bool configuredKey(DES_cblock& key)
{
    static const QRegularExpression sixteenHexDigits(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    const QString text = settings::AccountCipherKey.value();
    if (!sixteenHexDigits.match(text).hasMatch()) {
        return false;
    }
    // Sixteen hex digits always decode to exactly eight bytes, the size of DES_cblock, so the
    // memcpy fills the key completely.
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    std::memcpy(key, bytes.constData(), sizeof(DES_cblock));
    return true;
}

// The DES calls are deprecated in OpenSSL 3 but still the only way to this
// exact cipher without the legacy provider.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

bool runCipher(const QByteArray& in, QByteArray& out, int direction, const char* caller)
{
    // It is sized before any check, so out has in's length even when the call fails.
    out.resize(in.size());
    DES_cblock key;
    if (!configuredKey(key)) {
        qWarning("%s: AccountCipherKey is not 16 hexadecimal digits", caller);
        return false;
    }
    DES_set_odd_parity(&key);
    DES_key_schedule schedule;
    if (DES_set_key_checked(&key, &schedule) != 0) {
        qWarning("%s: DES rejects AccountCipherKey as a weak key", caller);
        return false;
    }
    // The parity-fixed key doubles as the starting vector, which the call
    // advances.
    int position = 0;
    DES_cfb64_encrypt(reinterpret_cast<const unsigned char*>(in.constData()),
                      reinterpret_cast<unsigned char*>(out.data()), in.size(), &schedule, &key,
                      &position, direction);
    return true;
}

#pragma GCC diagnostic pop

} // namespace

bool encipherBytes(const QByteArray& in, QByteArray& out)
{
    return runCipher(in, out, DES_ENCRYPT, "utilities::encipherBytes");
}

bool decipherBytes(const QByteArray& in, QByteArray& out)
{
    return runCipher(in, out, DES_DECRYPT, "utilities::decipherBytes");
}

} // namespace utilities
