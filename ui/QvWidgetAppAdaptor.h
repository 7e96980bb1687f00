#pragma once
// The holder of the application object behind a toolkit component: what an application folder gives the
// component to make its widget, free of the toolkit itself.

class QvContext;
class QvHostSurface;
class QvWidget;

// It makes the object; the surface owns it.
class QvWidget_AppAdaptor {
public:
    QvWidget_AppAdaptor(QvContext* context, int flag) : context(context), flag(flag) {}
    // The application object belongs to the surface, which releases it.
    virtual ~QvWidget_AppAdaptor() = default;

    // Makes the application object, places it on the surface at the size and sets its size.
    virtual bool attach(QvHostSurface* surface, int width, int height);
    QvContext* getContext() const { return context; }
    int getFlag() const { return flag; }

protected:
    // A new application object for the surface (one reference), or null.
    virtual QvWidget* createApplication(QvHostSurface* surface) = 0;

    QvContext* context;
    int flag;
};
