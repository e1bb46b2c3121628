#include <QObject>

#include "serialization/classfactory.h"

// Registers a class factory from a static initialiser of a library that
// nothing calls into, as the download engine does for its list items.
class RegistrationProbe : public QObject
{};

namespace {

const bool registered =
    registerClassFactory<RegistrationProbe>(QStringLiteral("RegistrationProbe"));

} // namespace
