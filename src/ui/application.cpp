#include "application.h"

Application::Application(const QString& appId, int& argc, char** argv)
    : QApplication(argc, argv)
{
    Q_UNUSED(appId);
}

Application::~Application() = default;
