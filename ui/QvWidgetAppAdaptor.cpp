#include "ui/QvWidgetAppAdaptor.h"

#include "ui/QvHostSurface.h"
#include "ui/QvWidget.h"

bool QvWidget_AppAdaptor::attach(QvHostSurface* surface, int width, int height) {
    if (!surface) return false;
    QvWidget* app = createApplication(surface);
    if (!app) return false;
    surface->setApplication(app);
    app->setBounds(0, 0, width, height);
    return true;
}
