#pragma once

#include "preview/ui_dispatcher.h"

#include <QObject>

namespace korvex {

// Hands the preview worker's tasks to the Qt event loop of the application's main thread.
class TQtDispatcher final : public UiDispatcher {
public:
    TQtDispatcher();
    void Post(std::function<void()> task) override;
    bool IsUiThread() const override;

private:
    QObject FContext; // lives on the main thread; queued calls run there
};

} // namespace korvex
