/*
 * Tests the password and login dialogs through their static answer functions, which show a modal
 * dialog and report the outcome to an ICredentialsRetriever. ModalWatcher acts on each dialog from
 * inside its event loop, so a call such as PasswordDialog::answer returns only after the watcher's
 * action has ended the dialog. The tests cover every way a dialog can end and fields that hide
 * what is typed. They also cover the plain-text host line, answers asked from a worker thread, a
 * full site and proxy login through AuthenticationHelper against a local server, retranslation
 * while a dialog is open, and layout under the application style.
 */
#include <QAuthenticator>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include "dialogs/logindialog.h"
#include "dialogs/passworddialog.h"
#include "faketranslator.h"
#include "logcapture.h"
#include "modalwatcher.h"
#include "style/fennowstyle.h"
#include "testhttpserver.h"
#include "utilities/authenticationhelper.h"
#include "utilities/credentials.h"

using testsupport::HttpRequest;
using testsupport::HttpRoute;
using testsupport::LogCapture;
using testsupport::ModalWatcher;
using testsupport::TestHttpServer;
using utilities::Credentials;
using utilities::CredentialsQuestion;

namespace {

// Counts every answer and keeps the last.
class CountingRetriever : public utilities::ICredentialsRetriever
{
public:
    // Counts every call so tests can require exactly one answer, and keeps the last record so its
    // fields can be checked.
    void setCredentials(const Credentials& credentials) override
    {
        ++answers;
        last = credentials;
    }
    // Returns whatever the test placed in asked, which holds the host and the proxy flag the login
    // dialog shows.
    CredentialsQuestion question() const override { return asked; }

    int answers = 0;
    Credentials last;
    CredentialsQuestion asked;
};

// Finds a line edit by object name; a name that is not there gives null.
QLineEdit* edit(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

// Null for a missing label; only the labelHost lookup in languageChangeKeepsWhatIsTyped relies on
// that.
QLabel* label(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(QLatin1String(name));
}

// Needs both the button box and the requested standard button to exist, because the result is used
// without a check.
void press(QDialog* dialog, QDialogButtonBox::StandardButton button)
{
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
}

// Ends an open dialog in one of the ways a user or the program can.
void endDialog(QDialog* dialog, const QString& way, QWidget* parent)
{
    // Each way string matches a row of everyWayOutAnswersOnce_data; any other string does nothing
    // and leaves the dialog open.
    if (way == QLatin1String("ok")) {
        press(dialog, QDialogButtonBox::Ok);
    } else if (way == QLatin1String("enter")) {
        // Return is typed into the password field, as a user finishing that field would.
        QTest::keyClick(edit(dialog, "editPassword"), Qt::Key_Return);
    } else if (way == QLatin1String("cancel")) {
        press(dialog, QDialogButtonBox::Cancel);
    } else if (way == QLatin1String("close")) {
        dialog->close();
    } else if (way == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (way == QLatin1String("parent destroyed")) {
        // Deleting the parent also deletes the dialog, its child, while the dialog is still in its
        // modal loop.
        delete parent;
    } else if (way == QLatin1String("program quits")) {
        // quit() ends the main loop as well, which is why this case runs inside
        // QCoreApplication::exec().
        QCoreApplication::quit();
    }
}

// Asks from its own thread and waits for the answer there, as the archive
// extraction does.
class ThreadAsker : public QThread, public utilities::ICredentialsRetriever
{
    Q_OBJECT

public:
    // Called from whichever thread answers. The mutex guards the answer and the count, and wakeAll
    // releases run(), which waits on m_answered.
    void setCredentials(const Credentials& credentials) override
    {
        QMutexLocker lock(&m_mutex);
        m_answer = credentials;
        ++m_answers;
        m_answered.wakeAll();
    }

    Credentials answer() const
    {
        QMutexLocker lock(&m_mutex);
        return m_answer;
    }

signals:
    void needPassword(utilities::ICredentialsRetriever* retriever);

protected:
    // Emits the question from the worker thread, then blocks until at least one answer has
    // arrived. The count is checked under the mutex, so an answer given before wait() starts is
    // not lost, and a spurious wake-up just waits again.
    void run() override
    {
        emit needPassword(this);
        QMutexLocker lock(&m_mutex);
        while (m_answers == 0) {
            m_answered.wait(&m_mutex);
        }
    }

private:
    // Mutable so that the const answer() can lock it.
    mutable QMutex m_mutex;
    QWaitCondition m_answered;
    Credentials m_answer;
    int m_answers = 0;
};

} // namespace

class CredentialsDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyWayOutAnswersOnce_data();
    void everyWayOutAnswersOnce();
    void fieldsNeverEcho();
    void hostIsShownAsPlainText_data();
    void hostIsShownAsPlainText();
    void passwordFromAnotherThread();
    void networkLogin_data();
    void networkLogin();
    void languageChangeKeepsWhatIsTyped();
    void longTextsAreNotCut();
    void buttonsHaveTheCommonMinimumWidth();
};

// Seven ways to end each dialog. Only Ok and Enter expect the typed values back, and a login is
// expected only from the login dialog, the only one where one is typed.
void CredentialsDialogsTest::everyWayOutAnswersOnce_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");

    for (const char* dialog : {"password", "login"}) {
        const bool isLogin = qstrcmp(dialog, "login") == 0;
        const QString login = isLogin ? QStringLiteral("user") : QString();
        QTest::addRow("%s: Ok", dialog) << dialog << "ok" << login << "s3cret pass";
        QTest::addRow("%s: Enter", dialog) << dialog << "enter" << login << "s3cret pass";
        QTest::addRow("%s: Cancel", dialog) << dialog << "cancel" << QString() << QString();
        QTest::addRow("%s: closed", dialog) << dialog << "close" << QString() << QString();
        QTest::addRow("%s: Escape", dialog) << dialog << "escape" << QString() << QString();
        QTest::addRow("%s: parent destroyed", dialog)
            << dialog << "parent destroyed" << QString() << QString();
        QTest::addRow("%s: program quits", dialog)
            << dialog << "program quits" << QString() << QString();
    }
}

// Whatever way the dialog ends, the asker hears exactly once; anything but
// an accepted dialog answers with the empty default record.
void CredentialsDialogsTest::everyWayOutAnswersOnce()
{
    QFETCH(QString, dialog);
    QFETCH(QString, way);
    QFETCH(QString, login);
    QFETCH(QString, password);

    const bool isLogin = dialog == QLatin1String("login");
    // A raw pointer so the "parent destroyed" way can delete it; parentGuard tells afterwards
    // whether that happened.
    auto* parent = new QWidget;
    QPointer<QWidget> parentGuard = parent;
    CountingRetriever retriever;
    // The action checks the dialog's parent and types into the fields. It then confirms that no
    // answer was given while the dialog was open, and only then ends the dialog the chosen way.
    ModalWatcher watcher({[&](QDialog* shown) {
        QCOMPARE(shown->parentWidget(), parent);
        if (isLogin) {
            QTest::keyClicks(edit(shown, "editLogin"), QStringLiteral("user"));
        }
        QTest::keyClicks(edit(shown, "editPassword"), QStringLiteral("s3cret pass"));
        QCOMPARE(retriever.answers, 0);
        endDialog(shown, way, parent);
    }});

    const auto ask = [&] {
        if (isLogin) {
            LoginDialog::answer(parent, &retriever);
        } else {
            PasswordDialog::answer(parent, &retriever);
        }
    };
    // ask is queued on a zero timer so it runs inside exec(); exec() returns after quit, and the
    // checks below then run.
    if (way == QLatin1String("program quits")) {
        // Quitting ends every running event loop, the main one included.
        QTimer::singleShot(0, this, ask);
        QCoreApplication::exec();
    } else {
        ask();
    }

    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(retriever.answers, 1);
    QCOMPARE(retriever.last.login, login);
    QCOMPARE(retriever.last.password, password);
    QVERIFY(retriever.last.host.isEmpty());
    // remember is expected true in every row, whether or not the dialog was accepted.
    QVERIFY(retriever.last.remember);
    // If the parent survived, the dialog must already be gone from its children after answering;
    // the parent is then freed here.
    if (!parentGuard.isNull()) {
        QVERIFY(parent->findChildren<QDialog*>().isEmpty());
        delete parent;
    }

    // No asker, no dialog.
    PasswordDialog::answer(nullptr, nullptr);
    // With a null asker neither call may open a dialog, so the watcher's count stays at 1.
    LoginDialog::answer(nullptr, nullptr);
    QCOMPARE(watcher.shown(), 1);
}

// Typed secrets are never shown and never reach the log.
void CredentialsDialogsTest::fieldsNeverEcho()
{
    // Built directly and never shown; key clicks still reach their fields.
    PasswordDialog passwordDialog;
    LoginDialog loginDialog;
    for (QLineEdit* field :
         {edit(&passwordDialog, "editPassword"), edit(&loginDialog, "editPassword")}) {
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QStringLiteral("hunter2"));
        QCOMPARE(field->text(), QStringLiteral("hunter2"));
        // displayText is what the field draws; in Password mode it must not contain the typed
        // text, while text() still holds it.
        QVERIFY(!field->displayText().contains(QLatin1String("hunter")));
    }
    QCOMPARE(edit(&loginDialog, "editLogin")->echoMode(), QLineEdit::Normal);
}

void CredentialsDialogsTest::hostIsShownAsPlainText_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<QString>("shown");

    QTest::newRow("site") << "files.example.com" << false << "Site: files.example.com";
    QTest::newRow("proxy") << "proxy.example.net" << true << "Proxy: proxy.example.net";
    // Markup in a host name must appear as written, tags and entity unexpanded.
    QTest::newRow("markup stays text") << "<b>evil</b>&amp;" << false << "Site: <b>evil</b>&amp;";
    // An empty host hides the label, so no text is expected.
    QTest::newRow("unknown") << "" << false << "";
}

void CredentialsDialogsTest::hostIsShownAsPlainText()
{
    QFETCH(QString, host);
    QFETCH(bool, proxy);
    QFETCH(QString, shown);

    CountingRetriever retriever;
    retriever.asked = CredentialsQuestion{host, proxy};
    QString text;
    bool visible = false;
    Qt::TextFormat format = Qt::AutoText;
    // Values are copied out inside the action because the dialog no longer exists once answer
    // returns.
    ModalWatcher watcher({[&](QDialog* dialog) {
        QLabel* hostLabel = label(dialog, "labelHost");
        text = hostLabel->text();
        visible = hostLabel->isVisible();
        format = hostLabel->textFormat();
        dialog->reject();
    }});
    LoginDialog::answer(nullptr, &retriever);
    QCOMPARE(watcher.shown(), 1);
    // The label is visible exactly when some text is expected; its text and format are checked
    // only then.
    QCOMPARE(visible, !shown.isEmpty());
    if (visible) {
        QCOMPARE(text, shown);
        // PlainText keeps the label from reading the host as rich text.
        QCOMPARE(format, Qt::PlainText);
    }
}

void CredentialsDialogsTest::passwordFromAnotherThread()
{
    QWidget window;
    ThreadAsker asker;
    // Auto connection: the question crosses to the GUI thread, as the
    // extraction's does.
    connect(&asker, &ThreadAsker::needPassword, &window,
            [&window](utilities::ICredentialsRetriever* retriever) {
                // The lambda's context object is window, so under the automatic connection it runs
                // on the GUI thread; this checks that the call crossed threads.
                QVERIFY(QThread::currentThread() == window.thread());
                PasswordDialog::answer(&window, retriever);
            });
    ModalWatcher watcher({[](QDialog* dialog) {
        QTest::keyClicks(edit(dialog, "editPassword"), QStringLiteral("archive pass"));
        press(dialog, QDialogButtonBox::Ok);
    }});
    // finished fires only after run() has seen the answer, so waiting on it covers the whole round
    // trip; 10 seconds bounds a hang.
    QSignalSpy finished(&asker, &QThread::finished);
    asker.start();
    QVERIFY(finished.wait(10000));
    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(asker.answer().password, QStringLiteral("archive pass"));
}

void CredentialsDialogsTest::networkLogin_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<bool>("cancel");

    QTest::newRow("site") << false << false;
    QTest::newRow("site, cancelled") << false << true;
    QTest::newRow("proxy") << true << false;
    QTest::newRow("proxy, cancelled") << true << true;
}

// The whole road of a network login: the request's question, the dialog
// naming who asks, the answer in the repeated request; a cancelled dialog
// sends no empty credentials. Nothing typed reaches the log.
void CredentialsDialogsTest::networkLogin()
{
    QFETCH(bool, proxy);
    QFETCH(bool, cancel);

    // Proxy mode swaps the request header, the challenge header and the path the server guards.
    const QByteArray header = proxy ? "Proxy-Authorization" : "Authorization";
    const QByteArray challenge = proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
    const QByteArray path = proxy ? "/file" : "/private";
    TestHttpServer server;
    QVERIFY(server.listen());
    // Only the Basic credentials for user:pa55word in the chosen header are accepted. Any other
    // request gets 401 or 407 with a Basic challenge, which makes the manager ask for credentials.
    server.setHandler(path, [=](const HttpRequest& request) {
        if (request.header(header) == "Basic " + QByteArray("user:pa55word").toBase64()) {
            return HttpRoute::ok("secret content", "application/octet-stream");
        }
        HttpRoute route = HttpRoute::ok("<html>denied</html>");
        route.status = proxy ? 407 : 401;
        route.withHeader(challenge, "Basic realm=\"fennow\"");
        return route;
    });

    QNetworkAccessManager manager;
    utilities::AuthenticationHelper helper(1, 1);
    QWidget window;
    // Each login request from the helper is answered by a login dialog parented to window.
    connect(&helper, &utilities::AuthenticationHelper::authNeedLogin, &window,
            [&window](utilities::ICredentialsRetriever* retriever) {
                LoginDialog::answer(&window, retriever);
            });
    connect(&manager, &QNetworkAccessManager::authenticationRequired, &helper,
            [&helper](QNetworkReply* reply, QAuthenticator* authenticator) {
                helper.authenticationRequired(authenticator, reply->url().host());
            });
    connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &helper,
            [&helper](const QNetworkProxy& networkProxy, QAuthenticator* authenticator) {
                helper.proxyAuthenticationRequired(authenticator, networkProxy.hostName());
            });
    QUrl url = server.url(QString::fromLatin1(path));
    // In proxy mode the same server acts as the HTTP proxy, and the URL names a host under the
    // reserved .invalid domain, so the request can only go through the proxy.
    if (proxy) {
        manager.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
        url = QUrl(QStringLiteral("http://fennow.invalid/file"));
    }

    QString shownHost;
    ModalWatcher watcher({[&](QDialog* dialog) {
        shownHost = label(dialog, "labelHost")->text();
        QTest::keyClicks(edit(dialog, "editLogin"), QStringLiteral("user"));
        QTest::keyClicks(edit(dialog, "editPassword"), QStringLiteral("pa55word"));
        press(dialog, cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
    }});
    // Capture starts before the request so that everything logged during the login is checked.
    LogCapture log;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));

    QCOMPARE(watcher.shown(), 1);
    QCOMPARE(shownHost,
             proxy ? QStringLiteral("Proxy: 127.0.0.1") : QStringLiteral("Site: 127.0.0.1"));
    // A cancelled dialog must leave the matching authentication error, and the server must have
    // seen only the first request, so no empty credentials were sent.
    if (cancel) {
        QCOMPARE(reply->error(), proxy ? QNetworkReply::ProxyAuthenticationRequiredError
                                       : QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(server.requests().size(), 1);
    } else {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("secret content"));
    }
    // The typed password must not appear anywhere in the captured log; the log text is the failure
    // message.
    QVERIFY2(!log.text().contains(QLatin1String("pa55word")), qPrintable(log.text()));
    reply->deleteLater();
}

void CredentialsDialogsTest::languageChangeKeepsWhatIsTyped()
{
    CountingRetriever retriever;
    retriever.asked = CredentialsQuestion{QStringLiteral("example.com"), false};
    // Every translated text is expected with the de: prefix, as the comparisons below show.
    testsupport::FakeTranslator translator(QStringLiteral("de:"));
    QStringList seen;
    const auto switchLanguage = [&](QDialog* dialog) {
        QTest::keyClicks(edit(dialog, "editPassword"), QStringLiteral("typed"));
        QCoreApplication::installTranslator(&translator);
        // Installing a translator posts a LanguageChange event, so the title is polled instead of
        // read at once.
        QTRY_VERIFY(dialog->windowTitle().startsWith(QLatin1String("de:")));
        seen << dialog->windowTitle() << label(dialog, "label")->text();
        // Only the login dialog is expected to have labelHost, so the password dialog adds two
        // texts and the login dialog three.
        if (QLabel* host = label(dialog, "labelHost")) {
            seen << host->text();
        }
        QCOMPARE(edit(dialog, "editPassword")->text(), QStringLiteral("typed"));
        // Removed before Ok so the next dialog starts untranslated and can show the switch again.
        QCoreApplication::removeTranslator(&translator);
        press(dialog, QDialogButtonBox::Ok);
    };
    // One copy of the same action for each of the two answer calls below.
    ModalWatcher watcher({switchLanguage, switchLanguage});

    PasswordDialog::answer(nullptr, &retriever);
    QCOMPARE(retriever.last.password, QStringLiteral("typed"));
    QCOMPARE(seen, QStringList({"de:Password protected file", "de:Password"}));

    seen.clear();
    LoginDialog::answer(nullptr, &retriever);
    QCOMPARE(retriever.last.password, QStringLiteral("typed"));
    QCOMPARE(seen,
             QStringList({"de:Authentication required", "de:Password", "de:Site: example.com"}));
}

// A translation that wraps onto more lines than the form was drawn for makes
// the dialog taller instead of cutting the text.
void CredentialsDialogsTest::longTextsAreNotCut()
{
    installApplicationStyle();
    const QString longText = QStringLiteral(
        "A message that is a good deal longer than the English one and wraps onto several lines "
        "in a dialog of this width, as translations often do.");
    testsupport::FakeTranslator translator;
    // Maps each dialog's English message, keyed by class name and source text, to the same long
    // text.
    translator.add("PasswordDialog",
                   "Compressed files are protected with a password.\nPlease enter password",
                   nullptr, longText);
    translator.add("LoginDialog",
                   "This network resource requires authentication.\nPlease, enter login and "
                   "password.",
                   nullptr, longText);
    QCoreApplication::installTranslator(&translator);
    PasswordDialog password;
    LoginDialog login;
    // A host is set so the login dialog lays out with its host line as well.
    login.setQuestion(CredentialsQuestion{QStringLiteral("files.example.com"), false});

    for (QDialog* dialog : {static_cast<QDialog*>(&password), static_cast<QDialog*>(&login)}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QLabel* message = label(dialog, "label_2");
        QCOMPARE(message->text(), longText);
        // A label shorter than heightForWidth at its current width would cut off its wrapped
        // lines.
        QVERIFY2(message->height() >= message->heightForWidth(message->width()),
                 dialog->metaObject()->className());
        // Nothing below the message is pushed out of the dialog.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // The bottom edge of the button box, mapped into dialog coordinates, must lie inside the
        // dialog.
        QVERIFY(buttons->mapTo(dialog, QPoint(0, buttons->height())).y() <= dialog->height());
        dialog->hide();
    }
    // Removed so later tests see the untranslated texts.
    QCoreApplication::removeTranslator(&translator);
}

// With the program's sheet a button is only as wide as its border picture
// and text; these dialogs' buttons keep the width the other dialogs give
// theirs, however short the text.
void CredentialsDialogsTest::buttonsHaveTheCommonMinimumWidth()
{
    installApplicationStyle();
    PasswordDialog password;
    LoginDialog login;
    for (QDialog* dialog : {static_cast<QDialog*>(&password), static_cast<QDialog*>(&login)}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QList<QAbstractButton*> buttons = dialog->findChild<QDialogButtonBox*>()->buttons();
        // Exactly two buttons are expected, Ok and Cancel.
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton* button : buttons) {
            // 75 pixels is also the width the artwork table lists for the button pictures.
            QVERIFY2(button->width() >= 75,
                     qPrintable(
                         QStringLiteral("%1 %2: %3 px")
                             .arg(QLatin1String(dialog->metaObject()->className()), button->text())
                             .arg(button->width())));
        }
        dialog->hide();
    }
}

QTEST_MAIN(CredentialsDialogsTest)
#include "tst_credentialsdialogs.moc"
