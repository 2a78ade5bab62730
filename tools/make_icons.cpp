// Renders the application icons from the code-drawn cat: tools/make_icons OUTPUT_DIR
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "ui/pet/code_drawn_cat.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTPUT_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const struct {
    int size;
    const char* name;
  } icons[] = {{32, "32x32.png"}, {128, "128x128.png"}, {256, "128x128@2x.png"}};
  for (const auto& icon : icons) {
    QImage image(icon.size, icon.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    // A soft round badge keeps the pale cat visible on light and dark panels alike.
    g.setBrush(QColor(0x6B, 0xA3, 0xBE));
    g.setPen(Qt::NoPen);
    g.drawEllipse(QRectF(0.5, 0.5, icon.size - 1, icon.size - 1));
    // Only the head and ears: scale so the head fills the badge.
    tibbly::ui::CodeDrawnCatPose pose;
    pose.state = "idle";
    pose.elapsedMs = 1000;
    pose.scale = icon.size / 300.0;
    pose.anchorX = icon.size / 2.0;
    pose.anchorY = icon.size / 2.0 + 385 * pose.scale;
    QPainterPath badge;
    badge.addEllipse(QRectF(0.5, 0.5, icon.size - 1, icon.size - 1));
    g.setClipPath(badge);
    tibbly::ui::drawCodeDrawnCat(g, pose);
    g.end();
    image.save(dir + "/" + icon.name);
  }
  return 0;
}
