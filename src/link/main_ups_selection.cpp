/*
 * Handles the main UPS selector. A picked address is kept only if it is a UPS address with a lit
 * online LED. Otherwise the user is told and the selector is cleared. Either way, the tab title
 * and the layout are refreshed.
 */
#include "link/main_ups_selection.h"

#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kNotConnected = {"该UPS尚未联机!", "This UPS is not connect!"};
}  // namespace

// For example, "3" gives "3号UPS" when chinese is set and "Num 3 UPS" otherwise.
QString MainUpsTitle(const QString& selectorText, bool chinese) {
  if (selectorText.isEmpty()) return QStringLiteral("UPS");
  if (chinese) return selectorText + QString::fromUtf8("号UPS");
  return QStringLiteral("Num ") + selectorText + QStringLiteral(" UPS");
}

MainUpsSelection::MainUpsSelection(UpsStateStore& store, const Settings& settings,
                                   MainUpsView& view, LinkPrompts& prompts)
    : store_(store), settings_(settings), view_(view), prompts_(prompts) {}

void MainUpsSelection::MainUpsBoxChanged(const QString& text) {
  MainUpsSelector& selector = store_.Selector;
  selector.Text = text;
  const int a = selector.Address();
  if (!IsUpsAddress(a) || !store_.OnlineLedLit[a]) {
    prompts_.ShowOkMessage(kNotConnected.Pick(settings_.Language));
    selector.Text.clear();
    view_.ShowSelector(selector);
  }
  // This also runs after a refusal, so the cleared text sets the title back to "UPS".
  UpdateMainUpsTitle();
  view_.ApplyMainUpsLayout();
}

void MainUpsSelection::UpdateMainUpsTitle() {
  view_.SetMainUpsTitle(MainUpsTitle(store_.Selector.Text, settings_.Language));
}

}  // namespace tesmo
