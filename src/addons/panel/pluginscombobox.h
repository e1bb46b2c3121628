#pragma once

#include <QComboBox>
#include <QPointer>

class Plugins;

// The add-on picker: its popup is the registry's add-on menu, and its drop
// arrow stands just right of the current text.
class PluginsComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit PluginsComboBox(QWidget* parent = nullptr);

    void setPlugins(Plugins* plugins) { m_plugins = plugins; }
    void showPopup() override;
    // Rewrites the drop-down rule of the style sheet so that the arrow
    // follows the current text.
    void placeArrow();

public slots:
    // -1 is ignored.
    void setCurrentIndex(int index);

protected:
    // Wheel and keys change the add-on as well: refused while a script runs.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<Plugins> m_plugins;
    QString m_baseStyleSheet;
};
