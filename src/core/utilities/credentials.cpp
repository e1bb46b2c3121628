#include "credentials.h"

namespace utilities {

void CredentialsRetriever::setCredentials(const Credentials& credentials)
{
    m_credentials = credentials;
}

namespace {

// Queued signals carry both types; register them under the names used in
// signal signatures, with and without the namespace.
const int registerCredentialsMetaTypes = [] {
    qRegisterMetaType<Credentials>("Credentials");
    qRegisterMetaType<Credentials>("utilities::Credentials");
    qRegisterMetaType<ICredentialsRetriever*>("ICredentialsRetriever*");
    return qRegisterMetaType<ICredentialsRetriever*>("utilities::ICredentialsRetriever*");
}();

} // namespace

} // namespace utilities
