#pragma once

#include <QDomNodeList>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QDomElement;
class QNetworkReply;
class QNetworkRequest;
class QSystemTrayIcon;

namespace server_communications {

class AdvisoryUpdateDialog;
class UpdateDownloader;

// The client side of the login exchange with the program's server: sends the
// login request, waits for the reply in a nested event loop, hands an
// accepted reply to the reply callback and repeats the login periodically.
// loginFinished() tells the start-up that the exchange is over, whatever its
// outcome. Lives on the GUI thread as a child of the main window.
class ServerCommunicator : public QObject
{
    Q_OBJECT

public:
    // Called with the root element of every accepted reply; the element is
    // valid only during the call.
    using ReplyCallback = void (*)(const QDomElement&);

    static constexpr int kRequestTimeoutMs = 30000;
    static constexpr int kMillisecondsPerMinute = 60000;
    // From an accepted package to its start and the end of the event loop.
    static constexpr int kExitDelayMs = 200;
    // A login reply beyond these, or a compressed one, is refused as a
    // failed login: nothing a server means to send comes near them.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
    static constexpr int kMaxReplyDepth = 64;
    // What the network layer may hold of a reply that is not read yet.
    static constexpr qint64 kReplyReadBufferBytes = 64 * 1024;

    // packagePath and packageArgs belong to the caller and must outlive this
    // object: they receive the update package started as the run ends, and
    // its arguments.
    ServerCommunicator(const QString& title, const QString& iconPath, const QString& downloadFolder,
                       QObject* parent, QString* packagePath, QStringList* packageArgs);
    ~ServerCommunicator() override;

    // Stores the request, the login address, the minutes between repeated
    // logins and the callback, sends the first login and returns once its
    // wait has ended: 1 after an accepted reply or one that is not a login
    // reply, 0 after an error, a refusal (the server's, or ours of a reply
    // beyond the limits below) or the time-out, which aborts the request.
    int start(const QString& requestXml, const QString& url, int reconnectMinutes,
              ReplyCallback callback);
    // Sends the stored request and waits for its outcome (see start).
    int sendRequest();

    QNetworkAccessManager* networkAccessManager();
    bool loginSucceeded() const;

    // Posts through the login's manager a request whose answer is not used
    // (the usage statistics): the answer is asked for as it is sent, read
    // past as it arrives, and the request is aborted, a failed one with a
    // line in the log, once the answer passes kMaxReplyBytes, its headers
    // are larger than an answer's may be, or it has not ended within the
    // request time-out.
    QNetworkReply* postIgnoringAnswer(const QNetworkRequest& request, const QByteArray& body);

    // Whether the file's MD5 digest, in lower-case hexadecimal, is exactly
    // expectedHash; false when the file cannot be read.
    static bool checkPackageHash(const QString& file, const QString& expectedHash);
    // Creates the package folder for its owner only; false unless it is a
    // real folder of this user that nobody else can enter.
    static bool preparePackageFolder(const QString& folder);

    // Shows each due tray offer as a notice of the tray icon; a click on the
    // notice downloads the update with the progress dialog.
    void showTrayOffers(QSystemTrayIcon* trayIcon);

    // Tests shorten the guard of one request and the length of a minute of
    // the repeat interval; the program keeps the defaults.
    void setRequestTimeout(int ms);
    void setMillisecondsPerMinute(int ms);

signals:
    void loginFinished();
    void trayUpdate();

public slots:
    void on_replyFinished(QNetworkReply* reply);
    void on_downloadFinished(const QString& file);
    void on_downloadCanceled();
    void on_updateAccepted();
    void on_updateRejected(bool dontRemindForAWeek);
    void on_httpTimeout();
    void on_reconnectTimeout();
    void on_trayUpdate(bool accepted);
    void on_exit();

private:
    // Ends the wait with code when it runs; whether loginFinished() follows
    // is the caller's decision.
    bool endWait(int code);
    // Posts through the manager asking for the answer as it is sent, which
    // the network layer then holds at most kReplyReadBufferBytes of ahead of
    // its reader.
    QNetworkReply* postUnencoded(QNetworkRequest request, const QByteArray& body);
    // Aborts and frees the login's reply, if one is still pending.
    void dropLoginReply();
    // Refuses the pending reply when its headers are larger than an answer's
    // may be (utilities::kMaxHeaderBytes), or announce more than the cap or
    // a compressed body.
    void checkReplyHeaders();
    // Takes in what has arrived of the pending reply; refuses it once it
    // is larger than the cap.
    void readReplyBody();
    // Ends the exchange as a failed login, with one log line saying why.
    void refuseReply(const QString& reason);
    bool downloadRunning() const;
    // From a package that passed its check until its start was tried.
    bool packageAccepted() const;
    // Frees the downloader once it has ended, unless its start (which holds
    // the progress dialog's loop) is still on the stack.
    void releaseDownloader();
    void processAutoUpdates(const QDomNodeList& offers);
    void downloadUpdate(const QString& url, const QString& hash, const QStringList& arguments,
                        bool showDialog, bool cancelEnabled);

    QString m_title;
    QString m_iconPath;
    QString m_packUrl;
    QString m_packHash;
    QString m_requestXml;
    QString m_loginUrl;
    QString m_downloadFolder;
    QString* m_packagePath;
    QStringList m_updateArgs;
    QStringList* m_packageArgs;
    QObject* m_parentWidget;
    QNetworkAccessManager m_manager;
    QTimer m_requestTimer;
    QTimer m_reconnectTimer;
    QEventLoop m_waitLoop;
    int m_reconnectMinutes = 0;
    ReplyCallback m_replyCallback = nullptr;
    // The login's own reply: the manager also carries other requests (the
    // statistics upload), whose answers are not the login's.
    QPointer<QNetworkReply> m_loginReply;
    // Its body as far as it has arrived.
    QByteArray m_replyBody;
    // One question and one package download at a time; the question is
    // asked again by the same dialog.
    QPointer<AdvisoryUpdateDialog> m_advisoryDialog;
    QPointer<UpdateDownloader> m_updateDownloader;
    // The digest of the package being downloaded.
    QString m_downloadHash;
    // The accepted package and the arguments collected up to then: started
    // when the run ends, nothing else touches it.
    QString m_acceptedPackage;
    QStringList m_acceptedArgs;
    QString m_acceptedHash;
    // Digests of packages that the system could not start in this run.
    QStringList m_unstartableHashes;
    // The reasons why the login's server was not trusted.
    QStringList m_tlsErrors;
    bool m_startingDownload = false;
    bool m_loginSucceeded = false;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    int m_millisecondsPerMinute = kMillisecondsPerMinute;
};

} // namespace server_communications
