#pragma once
// The main UPS: the address chosen in the selector MainUpsBox. It decides what the live
// display shows and where the dialogs' requests go. The selector's items and text live in
// the store; the window mirrors them through MainUpsView.

#include <QString>

#include "config/settings.h"
#include "link/link_ports.h"
#include "state/ups_state_store.h"

namespace tesmo {

// The tab title for a selector text: "UPS" when empty, "1号UPS" or "Num 1 UPS".
QString MainUpsTitle(const QString& selectorText, bool chinese);

class MainUpsSelection {
 public:
  MainUpsSelection(UpsStateStore& store, const Settings& settings, MainUpsView& view,
                   LinkPrompts& prompts);

  // The user picked `text` in the selector. A UPS whose online indicator is dark is refused
  // with a message, and the selection is cleared.
  void MainUpsBoxChanged(const QString& text);
  // Sets the tab text of UnitPage from the selector's text.
  void UpdateMainUpsTitle();

 private:
  UpsStateStore& store_;
  const Settings& settings_;
  MainUpsView& view_;
  LinkPrompts& prompts_;
};

}  // namespace tesmo
