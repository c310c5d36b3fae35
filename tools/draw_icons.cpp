// Draws the program's pictures: the 32 x 32 icon (PNG) and the About window's 48 x 48 key
// picture (JPEG). Run it after changing a drawing and commit the files it writes:
//   cmake --build <build> --target draw_icons && <build>/tools/draw_icons app/resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// A golden key lying diagonally: a ring bow at the upper left, the shank to the lower right,
// two bits below it.
void draw_key(QPainter& painter, double size) {
    const double unit = size / 48.0;
    painter.save();
    painter.scale(unit, unit);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath key;
    key.addEllipse(QPointF(15, 15), 11, 11);
    QPainterPath hole;
    hole.addEllipse(QPointF(13.5, 13.5), 4.5, 4.5);
    QPainterPath shank;
    shank.moveTo(20, 24);
    shank.lineTo(24, 20);
    shank.lineTo(44, 40);
    shank.lineTo(40, 44);
    shank.closeSubpath();
    QPainterPath bits;
    bits.moveTo(33, 37);
    bits.lineTo(37, 33);
    bits.lineTo(41, 29);
    bits.lineTo(44, 32);
    bits.lineTo(40, 36);
    bits.lineTo(42, 38);
    bits.lineTo(38, 42);
    bits.closeSubpath();
    const QPainterPath outline = key.united(shank).united(bits).subtracted(hole);

    QLinearGradient gold(QPointF(4, 4), QPointF(44, 44));
    gold.setColorAt(0.0, QColor(0xff, 0xe0, 0x7a));
    gold.setColorAt(0.5, QColor(0xe8, 0xb0, 0x2c));
    gold.setColorAt(1.0, QColor(0xa8, 0x72, 0x10));
    painter.setPen(QPen(QColor(0x6b, 0x45, 0x06), 1.6));
    painter.setBrush(gold);
    painter.drawPath(outline);
    painter.restore();
}

QImage key_picture() {
    QImage image(48, 48, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, 48));
    sky.setColorAt(0.0, QColor(0x3a, 0x6e, 0xc8));
    sky.setColorAt(1.0, QColor(0x16, 0x2f, 0x6a));
    painter.fillRect(image.rect(), sky);
    draw_key(painter, 48);
    return image;
}

QImage program_icon() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x24, 0x4f, 0x9e));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    draw_key(painter, 32);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const bool icon = program_icon().save(folder.filePath(QStringLiteral("vaultrix.png")), "PNG");
    const bool key = key_picture().save(folder.filePath(QStringLiteral("key.jpg")), "JPEG", 92);
    if (!icon || !key) {
        std::fprintf(stderr, "draw_icons: cannot write into %s\n", qPrintable(folder.absolutePath()));
        return 1;
    }
    return 0;
}
