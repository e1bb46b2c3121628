// A Qt input plugin for the app tests: loaded into the built program through
// QT_QPA_GENERIC_PLUGINS="fennowaddonpicker:<id>" (with QT_PLUGIN_PATH
// naming the folder above "generic"), it picks the add-on of that id in the
// add-on pane's picker once the pane shows it, as a user's click does, since
// an offscreen program takes no clicks from outside. Nothing of it is in the
// program itself.
#include <QApplication>
#include <QComboBox>
#include <QGenericPlugin>
#include <QTimer>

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

class AddOnPickerPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "addonpicker.json")

public:
    QObject* create(const QString& key, const QString& specification) override
    {
        if (key.compare(QLatin1String("fennowaddonpicker"), Qt::CaseInsensitive) != 0) {
            return nullptr;
        }
        return new AddOnPicker(specification);
    }
};

#include "addonpicker.moc"
