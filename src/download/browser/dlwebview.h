#pragma once

#include <QWebView>

class ScriptedPage;

// The page window of a scripted browser. Hidden while a site script works;
// shown when the user has to finish a page. Closing it by hand emits closed().
class DLWebView : public QWebView
{
    Q_OBJECT

public:
    DLWebView();
    ~DLWebView() override;

    ScriptedPage* scriptedPage() const;

signals:
    void closed();

protected:
    // Control + wheel zooms between 0.5 and 1.5.
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
