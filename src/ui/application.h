#pragma once

#include <QApplication>

#include "translation/translatable.h"

// The application object; the root of the object tree that a language switch
// applies its bound texts to again.
class Application : public QApplication, public utilities::Translatable
{
public:
    // appId names the instance for the single-instance channel.
    Application(const QString& appId, int& argc, char** argv);
    ~Application() override;
};
