#pragma once
// A set of views that show nothing: no window is open, no notice shows, nothing is
// minimised. Front ends without a screen and tests derive from it and override only what
// they show or record.

#include "core/core_views.h"

namespace tesmo {

class NullViews : public EventListView,
                  public MonitorView,
                  public ScanView,
                  public MainUpsView,
                  public LinkPrompts,
                  public DormancyNoticeView,
                  public ProgramWindowState,
                  public AnswerView {
 public:
  CoreViews Views() { return CoreViews{*this, *this, *this, *this, *this, *this, *this, *this}; }

  // EventListView
  void AppendEventLine(const QString&) override {}
  void RemoveFirstEventLine() override {}
  void ReplaceEventLines(const QStringList&) override {}
  void SetAttentionLed(bool, int) override {}
  void ShowStatusMessage(const QString&) override {}
  // MonitorView
  void ShowModeIndicator(int) override {}
  void SetOnlineLed(int, bool) override {}
  void SetCommunicationLed(bool) override {}
  // ScanView
  void ShowScanWindow(const QString&) override {}
  void SetScanProgress(int, const QString&) override {}
  void CloseScanWindow() override {}
  // MainUpsView
  void ShowSelector(const MainUpsSelector&) override {}
  void ShowScanResult(const QString&, LabelColour) override {}
  void SetMainUpsTitle(const QString&) override {}
  void ApplyMainUpsLayout() override {}
  // LinkPrompts
  void ShowOkMessage(const QString&) override {}
  void ShowSoftwareParameters() override {}
  // DormancyNoticeView
  bool IsShowing(NoticeWindow) const override { return false; }
  void ShowNotice(NoticeWindow) override {}
  void CloseNotice(NoticeWindow) override {}
  void SetUpsIdText(NoticeWindow, const QString&) override {}
  void SetLivingTimeText(NoticeWindow, const QString&) override {}
  void SetUpsAddress(NoticeWindow, int) override {}
  void SetNotHibernatingText(const QString&) override {}
  // ProgramWindowState
  bool IsProgramMinimised() const override { return false; }
  // AnswerView
  void AnswerTaken(AnswerKind, int) override {}
  void MainUpsChosen(int) override {}
};

}  // namespace tesmo
