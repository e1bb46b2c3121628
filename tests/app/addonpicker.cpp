// Loaded into the built program by a test (LD_PRELOAD): picks the add-on
// whose id FENNOW_TEST_ADDON names in the add-on pane's picker once the pane
// shows it, as a user's click does. Nothing of the program knows of it.

#include <QApplication>
#include <QComboBox>
#include <QTimer>

namespace {

void pickAddOnOnceShown()
{
    const QString id = qEnvironmentVariable("FENNOW_TEST_ADDON");
    if (id.isEmpty()) {
        return;
    }
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, watch, [watch, id]() {
        const QList<QWidget*> widgets = QApplication::allWidgets();
        for (QWidget* widget : widgets) {
            auto* picker = qobject_cast<QComboBox*>(widget);
            const int index = picker != nullptr && picker->isVisible() &&
                                      picker->objectName() == QLatin1String("cbPlugins")
                                  ? picker->findData(id)
                                  : -1;
            if (index >= 0) {
                watch->stop();
                watch->deleteLater();
                picker->setCurrentIndex(index);
                return;
            }
        }
    });
    watch->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(pickAddOnOnceShown)
