// Loaded as "fennowaddonpicker:<id>" (see testinput.cpp), it picks the
// add-on of that id in the add-on pane's picker once the pane shows it, as a
// user's click does, since an offscreen program takes no clicks from outside.
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "testinput.h"

namespace {

class AddOnPicker : public QObject
{
public:
    explicit AddOnPicker(const QString& id)
        : m_id(id)
    {
        connect(&m_watch, &QTimer::timeout, this, &AddOnPicker::pickWhenShown);
        m_watch.start(20);
    }

private:
    void pickWhenShown()
    {
        const QList<QWidget*> widgets = QApplication::allWidgets();
        for (QWidget* widget : widgets) {
            auto* picker = qobject_cast<QComboBox*>(widget);
            const int index = picker != nullptr && picker->isVisible() &&
                                      picker->objectName() == QLatin1String("cbPlugins")
                                  ? picker->findData(m_id)
                                  : -1;
            if (index >= 0) {
                m_watch.stop();
                picker->setCurrentIndex(index);
                return;
            }
        }
    }

    QString m_id;
    QTimer m_watch;
};

} // namespace

QObject* createAddOnPicker(const QString& id)
{
    return new AddOnPicker(id);
}
