// Draws the program's pictures: the window's 32 x 32 icon (PNG) and the About window's 48 x 48
// key picture (JPEG) into RESOURCES, and the desktop's icon theme files (PNG at every size the
// package installs, and the same drawing as SVG) into ICONS. Run it after changing a drawing and
// commit the files it writes:
//   cmake --build <build> --target draw_icons && <build>/app/draw_icons app/resources app/icons
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>

namespace {

// The icon's name in the desktop's icon theme: the desktop entry's id.
const QString icon_name = QStringLiteral("io.github.vaultrix.Vaultrix");
constexpr std::array icon_sizes { 16, 32, 48, 64, 128, 256 };

// The key's colours and its outline's width, in the key's own 48-unit square.
const QColor gold_light(0xff, 0xe0, 0x7a);
const QColor gold_middle(0xe8, 0xb0, 0x2c);
const QColor gold_dark(0xa8, 0x72, 0x10);
const QColor key_edge(0x6b, 0x45, 0x06);
constexpr double key_edge_width = 1.6;
const QColor icon_ground(0x24, 0x4f, 0x9e);

// A golden key lying diagonally in a 48-unit square: a ring bow at the upper left, the shank to
// the lower right, two bits below it.
QPainterPath key_outline() {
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
    return key.united(shank).united(bits).subtracted(hole);
}

void draw_key(QPainter& painter, double size) {
    const double unit = size / 48.0;
    painter.save();
    painter.scale(unit, unit);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gold(QPointF(4, 4), QPointF(44, 44));
    gold.setColorAt(0.0, gold_light);
    gold.setColorAt(0.5, gold_middle);
    gold.setColorAt(1.0, gold_dark);
    painter.setPen(QPen(key_edge, key_edge_width));
    painter.setBrush(gold);
    painter.drawPath(key_outline());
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

// The program's icon is drawn on a 32-unit square: a blue rounded square with the key on it.
QImage program_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(icon_ground);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    draw_key(painter, 32);
    return image;
}

// SVG path data of a painter path, element by element. A subpath that comes back to its start is
// closed, so its outline joins there as everywhere else.
QString svg_path_data(const QPainterPath& path) {
    QString data;
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    QPointF start;
    QPointF current;
    const auto close_if_back = [&] {
        if (!data.isEmpty() && current == start) {
            data += QLatin1Char('Z');
        }
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            close_if_back();
            start = current = QPointF(element.x, element.y);
            data += QStringLiteral("M%1 %2").arg(number(element.x), number(element.y));
            break;
        case QPainterPath::LineToElement:
            data += QStringLiteral("L%1 %2").arg(number(element.x), number(element.y));
            current = QPointF(element.x, element.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element second = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                        .arg(number(element.x), number(element.y), number(second.x), number(second.y), number(end.x),
                            number(end.y));
            current = QPointF(end.x, end.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    close_if_back();
    return data;
}

// The same drawing as program_icon, as a scalable picture.
QByteArray program_icon_svg() {
    const QString svg
        = QStringLiteral(R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="gold" gradientUnits="userSpaceOnUse" x1="4" y1="4" x2="44" y2="44">
      <stop offset="0" stop-color="%1"/>
      <stop offset="0.5" stop-color="%2"/>
      <stop offset="1" stop-color="%3"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="30" height="30" rx="6" ry="6" fill="%4"/>
  <path transform="scale(%5)" fill="url(#gold)" fill-rule="%6" stroke="%7" stroke-width="%8" d="%9"/>
</svg>
)svg")
              .arg(gold_light.name(), gold_middle.name(), gold_dark.name(), icon_ground.name(),
                  QString::number(32.0 / 48.0, 'g', 6),
                  key_outline().fillRule() == Qt::WindingFill ? QStringLiteral("nonzero") : QStringLiteral("evenodd"),
                  key_edge.name(), QString::number(key_edge_width), svg_path_data(key_outline()));
    return svg.toUtf8();
}

bool write_file(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// The icon theme's files: ICONS/hicolor/<size>x<size>/apps/<name>.png and .../scalable/apps/<name>.svg.
bool write_theme_icons(const QDir& icons) {
    for (const int size : icon_sizes) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!icons.mkpath(folder)
            || !program_icon(size).save(
                icons.filePath(folder + QLatin1Char('/') + icon_name + QStringLiteral(".png")), "PNG")) {
            return false;
        }
    }
    const QString scalable = QStringLiteral("hicolor/scalable/apps");
    return icons.mkpath(scalable)
        && write_file(
            icons.filePath(scalable + QLatin1Char('/') + icon_name + QStringLiteral(".svg")), program_icon_svg());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icons RESOURCES ICONS\n");
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    const QDir icons(QString::fromLocal8Bit(argv[2]));
    const bool icon = program_icon(32).save(resources.filePath(QStringLiteral("vaultrix.png")), "PNG");
    const bool key = key_picture().save(resources.filePath(QStringLiteral("key.jpg")), "JPEG", 92);
    if (!icon || !key) {
        std::fprintf(stderr, "draw_icons: cannot write into %s\n", qPrintable(resources.absolutePath()));
        return 1;
    }
    if (!write_theme_icons(icons)) {
        std::fprintf(stderr, "draw_icons: cannot write into %s\n", qPrintable(icons.absolutePath()));
        return 1;
    }
    return 0;
}
