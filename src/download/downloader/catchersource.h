#pragma once

#include <QPointer>

namespace download {
namespace detail {

// The object whose signals a catcher relays. Guarded, so a source that is
// destroyed elsewhere reads as null instead of dangling.
template <typename Source> class CatcherSource
{
public:
    QPointer<Source> source;
};

} // namespace detail
} // namespace download
