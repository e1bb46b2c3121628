#include "listing/previewaccessmanager.h"

#include <QDebug>
#include <QNetworkReply>

#include "utilities/refusedreply.h"
#include "utilities/utilities.h"

PreviewAccessManager::PreviewAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{}

QNetworkReply* PreviewAccessManager::createRequest(Operation operation,
                                                   const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    const QUrl url = request.url();
    if (operation == GetOperation && utilities::hasWebScheme(url) && url == m_allowed) {
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
    qDebug() << "PreviewAccessManager: refused" << url.toDisplayString();
    return new utilities::RefusedReply(request, operation, QNetworkReply::ContentAccessDenied,
                                       QStringLiteral("Refused by the add-on preview"), this);
}
