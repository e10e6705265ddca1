#pragma once

// The program's window: a Qt Widgets view of the user-interface model. It
// mirrors every live panel into a widget at the model's geometry, refreshes
// from the model's change serial touching only what changed, and turns the
// operator's input into queued model events. Popups become real dialogs.
//
// One QtView per process, made on the main thread (it creates the
// application object from main's arguments) and attached with
// AttachUserInterfaceView before the panels load.
//
// Contents
//   1. The view (the UiView calls)
//   2. Widgets, for tests and screenshots

#include <memory>

#include "UiView.h"

class QWidget;

namespace qtview {
class ViewCore;
}

class QtView final : public UiView {
  public:
    // argc must live as long as the view (main's own argc does).
    QtView(int& argc, char** argv);
    ~QtView() override;
    QtView(const QtView&) = delete;
    QtView& operator=(const QtView&) = delete;

    // 1. The view ------------------------------------------------------------
    void Wake() override;
    void RunLoop() override;
    void Refresh() override;
    void ServicePopups() override;
    void OpenContextMenu(int panel, int control, int x, int y) override;

    // 2. Widgets -------------------------------------------------------------
    // The widget that shows a panel, or a control of a panel; null when the
    // view has none (yet). Valid until the next refresh.
    QWidget* PanelWidget(int panel) const;
    QWidget* ControlWidget(int panel, int control) const;
    // The label the view draws beside a control (above or below it); null
    // for controls that show their label themselves or have none yet.
    QWidget* ControlLabel(int panel, int control) const;

  private:
    std::unique_ptr<qtview::ViewCore> core_;
};
