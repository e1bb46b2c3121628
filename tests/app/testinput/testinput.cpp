// A Qt input plugin for the app tests, loaded into the built program through
// QT_QPA_GENERIC_PLUGINS="<key>:<setting>" (with QT_PLUGIN_PATH naming
// the folder above "generic"): it does what a user would do at the keyboard
// or with the mouse, which an offscreen program takes from nobody outside.
// Nothing of it is in the program itself.
//   fennowanswers:<answers>   answers modal dialogs (dialoganswers.cpp)
//   fennowaddonpicker:<id>    picks an add-on in the pane (addonpicker.cpp)
//   fennowtray:               the main window closed into a tray (tray.cpp)
#include <QGenericPlugin>

#include "testinput.h"

class TestInputPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "testinput.json")

public:
    QObject* create(const QString& key, const QString& setting) override
    {
        if (key.compare(QLatin1String("fennowanswers"), Qt::CaseInsensitive) == 0) {
            return createDialogAnswers(setting);
        }
        if (key.compare(QLatin1String("fennowaddonpicker"), Qt::CaseInsensitive) == 0) {
            return createAddOnPicker(setting);
        }
        if (key.compare(QLatin1String("fennowtray"), Qt::CaseInsensitive) == 0) {
            return createTray();
        }
        return nullptr;
    }
};

#include "testinput.moc"
