#include "ui/tab_map.h"

#include <QEvent>
#include <QFile>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include "ui/protection_line.h"

namespace tesmo {

namespace {

constexpr char kVariable[] = "TESMO_TAB_MAP";

// One line per tab, in the window's own coordinates:
//   tab <tab widget> <index> <x> <y> <width> <height> <shown 0|1> <page object> <text>
// one per tab widget:  current <tab widget> <page object>
// and the protection line's state (a number, 0 = no data yet) as last painted on screen:
//   line <state>
class TabMapWriter final : public QObject {
 public:
  TabMapWriter(QWidget& window, QString path) : QObject(&window), window_(window), path_(path) {
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
      connect(tabs, &QTabWidget::currentChanged, this, &TabMapWriter::Schedule);
      tabs->tabBar()->installEventFilter(this);
    }
    window.installEventFilter(this);
    line_ = window.findChild<ProtectionLine*>();
    if (line_) line_->installEventFilter(this);
    Schedule();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        Schedule();
        break;
      case QEvent::Paint:
        // What the line shows is on screen once it is painted; it is written when it changes.
        if (watched == line_ && static_cast<int>(line_->State()) != paintedState_) {
          paintedState_ = static_cast<int>(line_->State());
          Schedule();
        }
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Schedule() {
    // Several changes of one layout pass make one write, after the pass.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      Write();
    });
  }

  void Write() const {
    QString text;
    QTextStream out(&text);
    for (const QTabWidget* tabs : window_.findChildren<QTabWidget*>()) {
      const QTabBar* bar = tabs->tabBar();
      for (int i = 0; i < tabs->count(); ++i) {
        const QRect r(bar->mapTo(&window_, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
        out << "tab " << tabs->objectName() << ' ' << i << ' ' << r.x() << ' ' << r.y() << ' '
            << r.width() << ' ' << r.height() << ' ' << (bar->isVisibleTo(&window_) ? 1 : 0) << ' '
            << tabs->widget(i)->objectName() << ' '
            << QString(tabs->tabText(i)).remove(QLatin1Char('&')) << '\n';
      }
      out << "current " << tabs->objectName() << ' '
          << (tabs->currentWidget() ? tabs->currentWidget()->objectName() : QStringLiteral("-"))
          << '\n';
    }
    if (paintedState_ >= 0) out << "line " << paintedState_ << '\n';
    out << "window " << window_.width() << ' ' << window_.height() << ' '
        << (window_.isMinimized() ? "minimised" : "normal") << '\n';
    out.flush();
    // Whole or not at all: the reader never sees half a map.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.toUtf8());
    file.commit();
  }

  QWidget& window_;
  const QString path_;
  bool pending_ = false;
  ProtectionLine* line_ = nullptr;
  int paintedState_ = -1;
};

}  // namespace

void WriteTabMapWhenAsked(QWidget& window) {
  const QString path = qEnvironmentVariable(kVariable);
  if (path.isEmpty()) return;
  new TabMapWriter(window, path);
}

}  // namespace tesmo
