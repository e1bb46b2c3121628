/*
 * Forwards the helper's authNeedLogin signal to one stored callable; a later call replaces the
 * callable, and the unique connection keeps the slot from running twice.
 */
#include "authenticationhelpercatcher.h"

namespace download {
namespace detail {

AuthenticationHelperCatcher::AuthenticationHelperCatcher(utilities::AuthenticationHelper* helper)
{
    source = helper;
}

void AuthenticationHelperCatcher::connectAuthNeedLogin(
    std::function<void(utilities::ICredentialsRetriever*)> callable)
{
    m_authNeedLogin = std::move(callable);
    // A source destroyed elsewhere reads as null, so only the callable is stored then.
    if (source) {
        connect(source.data(), &utilities::AuthenticationHelper::authNeedLogin, this,
                &AuthenticationHelperCatcher::on_authNeedLogin, Qt::UniqueConnection);
    }
}

void AuthenticationHelperCatcher::on_authNeedLogin(utilities::ICredentialsRetriever* retriever)
{
    // With no callable set, the relayed signal does nothing.
    if (m_authNeedLogin) {
        m_authNeedLogin(retriever);
    }
}

} // namespace detail
} // namespace download
