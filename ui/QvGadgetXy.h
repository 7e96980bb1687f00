#pragma once
// The XY pad: a point on a grid of positions 0..x steps by 0..y steps (y grows downwards). The pointer sets
// it; Enter enters and leaves the keyboard mode, in which the arrows move it by 1 and the digits 2, 4, 6
// and 8 by 5 (down, left, right, up). Every user move reports (x, y) to the bound handler; leaving the
// keyboard mode reports (-1, -1).

#include "ui/QvGadget.h"

class QvGadget_Xy : public QvGadget {
public:
    explicit QvGadget_Xy(QvHostSurface* surface);
    bool create(const QvGadgetCreate& record) override;
    QvGadgetKind getKind() const override { return QvGadgetKind::Xy; }

    // Positions 0..steps on each axis (at least 1); the point is clamped into them.
    void setSteps(int xSteps, int ySteps);
    // Value ranges over the positions of each axis: the ends are put in order and equal ends become
    // (end, end + 1); the steps are set as setSteps sets them and the point is clamped into them.
    struct Axis {
        int steps = 100;
        int minimum = 0, maximum = 100;
        bool logarithmic = false;
    };
    void setRanges(const Axis& x, const Axis& y);
    const Axis& xAxis() const { return axisX; }
    const Axis& yAxis() const { return axisY; }
    // Clamped; the handler is not called.
    void setPoint(int x, int y);
    int getX() const { return px; }
    int getY() const { return py; }
    bool inKeyboardMode() const { return keyboardMode; }

    bool handleEvent(QvKeyEvent* e) override;
    bool activate() override;
    bool keepsUpDownKeys() const override { return keyboardMode; }
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseDrag(const QvMouseEvent& e) override;
    void focusChanged(bool on) override;

protected:
    void paintContent(QvGraphicsContext* g) override;

private:
    void userMove(int x, int y);
    void leaveKeyboardMode();
    int xSteps = 100, ySteps = 100;
    Axis axisX, axisY;
    int px = 0, py = 0;
    bool keyboardMode = false;
};
