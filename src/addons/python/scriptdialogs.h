#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

// A dialog an add-on script asks for through xbmcgui.Dialog.
struct ScriptDialogRequest
{
    enum Kind { YesNo, Select, Ok };

    Kind kind = Ok;
    QString heading;
    QStringList lines; // the message lines given (yesno, ok)
    QString noLabel;   // yesno; empty: the usual text
    QString yesLabel;
    QStringList choices; // select
};

// Shows the dialogs of add-on scripts on the GUI thread; the script thread
// waits for the answer (and stops waiting when its run is interrupted).
class ScriptDialogs : public QObject
{
public:
    // The answer: yesno 1 for yes and 0 for no; select the chosen index or
    // -1; ok 1 when confirmed, else 0.
    using Presenter = std::function<int(const ScriptDialogRequest&)>;

    // Created on first use, living on the application's thread.
    static ScriptDialogs* instance();

    // Replaces how dialogs are shown; an empty function restores the standard
    // dialogs. GUI thread.
    void setPresenter(const Presenter& presenter);

    // From a script thread, or the GUI thread itself. -1 when the run was
    // interrupted before an answer came.
    int ask(const ScriptDialogRequest& request);

private:
    ScriptDialogs();
    int present(const ScriptDialogRequest& request) const;

    Presenter m_presenter;
};
