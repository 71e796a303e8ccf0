#pragma once
// Helpers for the instrument widget tests: one QApplication for the process and rendering a
// widget into an image at a given size and pixel ratio.

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

namespace tesmo::widget_test {

inline void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until the process ends
}

inline QImage Render(QWidget& widget, QSize size, qreal pixelRatio = 1.0) {
  widget.resize(size);
  widget.ensurePolished();
  QImage image((QSizeF(size) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(widget.palette().color(QPalette::Window));
  widget.render(&image);
  return image;
}

inline QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x2B, 0x2D, 0x30));
  p.setColor(QPalette::WindowText, QColor(0xE8, 0xEA, 0xED));
  p.setColor(QPalette::Base, QColor(0x20, 0x21, 0x24));
  p.setColor(QPalette::AlternateBase, QColor(0x30, 0x31, 0x34));
  p.setColor(QPalette::Text, QColor(0xE8, 0xEA, 0xED));
  p.setColor(QPalette::Button, QColor(0x3C, 0x40, 0x43));
  p.setColor(QPalette::ButtonText, QColor(0xE8, 0xEA, 0xED));
  p.setColor(QPalette::Mid, QColor(0x5F, 0x63, 0x68));
  return p;
}

}  // namespace tesmo::widget_test
