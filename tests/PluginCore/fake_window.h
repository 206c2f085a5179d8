#pragma once
// A window with fixed answers, for sinks that expect events from a window.
#include "PluginCore/PluginWindow.h"

namespace eventtest {

class FakeWindow : public FB::PluginWindow {
public:
    void requestRedraw() override {}
    FB::WindowRect positionRect() const override { return FB::WindowRect{1, 2, 3, 4}; }
    int32_t width() const override { return 2; }
    int32_t height() const override { return 2; }
    FB::WindowRect clipRect() const override { return FB::WindowRect{1, 2, 3, 4}; }
};

}  // namespace eventtest
