/*
 * Turns a small SVG document into a square image by reading it with a streaming XML reader and
 * painting each shape as it arrives. The first start element must be svg with a positive width,
 * taken from its viewBox or width attribute. That element sizes a transparent Size × Size image
 * and scales the painter, so later coordinates stay in SVG units. Each later element goes to
 * DrawShape, which sets pen and brush and draws it if it is a rect, circle or line. ProgramIcon
 * packs the drawing of the resource file at four sizes into one icon.
 */
#include "quellar/ui/AppIcon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QXmlStreamReader>

namespace quellar {

namespace {

// A missing or unparsable attribute reads as 0, so no rx gives square corners and no stroke-width
// gives a zero-width pen, which QPen draws as a one-pixel cosmetic line.
double Number(const QXmlStreamAttributes& Attributes, const char* Name) {
    return Attributes.value(QLatin1String(Name)).toDouble();
}

// "none" or a missing colour paints nothing.
QColor Colour(const QXmlStreamAttributes& Attributes, const char* Name) {
    const QString Text = Attributes.value(QLatin1String(Name)).toString();
    return Text.isEmpty() || Text == QLatin1String("none") ? QColor() : QColor(Text);
}

void UsePaint(QPainter& Painter, const QXmlStreamAttributes& Attributes) {
    const QColor Fill = Colour(Attributes, "fill");
    // Brush and pen are set anew for every element, so nothing carries over from the previous
    // shape.
    Painter.setBrush(Fill.isValid() ? QBrush(Fill) : QBrush(Qt::NoBrush));
    const QColor Stroke = Colour(Attributes, "stroke");
    if (Stroke.isValid()) {
        // The width is in SVG units and scales with the painter: width 4 with a viewBox width of
        // 64 at Size 16 paints 1 pixel.
        QPen Pen(Stroke, Number(Attributes, "stroke-width"));
        Pen.setCapStyle(Qt::RoundCap);
        Painter.setPen(Pen);
    } else {
        Painter.setPen(Qt::NoPen);
    }
}

void DrawShape(QPainter& Painter, QStringView Name, const QXmlStreamAttributes& A) {
    UsePaint(Painter, A);
    if (Name == QLatin1String("rect")) {
        const double Radius = Number(A, "rx");
        Painter.drawRoundedRect(
            QRectF(Number(A, "x"), Number(A, "y"), Number(A, "width"), Number(A, "height")), Radius,
            Radius);
    } else if (Name == QLatin1String("circle")) {
        const double R = Number(A, "r");
        Painter.drawEllipse(QPointF(Number(A, "cx"), Number(A, "cy")), R, R);
    } else if (Name == QLatin1String("line")) {
        Painter.drawLine(QPointF(Number(A, "x1"), Number(A, "y1")),
                         QPointF(Number(A, "x2"), Number(A, "y2")));
    }
}

// The width of the viewBox ("0 0 64 64"), else of the width attribute.
double ViewWidth(const QXmlStreamAttributes& A) {
    const QStringList Box =
        A.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only a four-part viewBox counts: "0 0 64 64" gives 64, while "0 0 64" falls back to the
    // width attribute, and no usable width gives 0, which DrawSvgShapes rejects.
    return Box.size() == 4 ? Box[2].toDouble() : Number(A, "width");
}

} // namespace

QImage DrawSvgShapes(const QByteArray& Svg, int Size) {
    QXmlStreamReader Reader(Svg);
    QImage Image;
    QPainter Painter;
    while (!Reader.atEnd()) {
        if (Reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (Image.isNull()) {
            const double Width = ViewWidth(Reader.attributes());
            if (Reader.name() != QLatin1String("svg") || Width <= 0)
                return {};
            Image = QImage(Size, Size, QImage::Format_ARGB32_Premultiplied);
            Image.fill(Qt::transparent);
            Painter.begin(&Image);
            Painter.setRenderHint(QPainter::Antialiasing);
            // With a viewBox width of 64 and Size 16 the factor is 0.25, so a circle of r 8 at
            // (32, 32) lands as r 2 at (8, 8).
            Painter.scale(Size / Width, Size / Width);
            continue;
        }
        DrawShape(Painter, Reader.name(), Reader.attributes());
    }
    if (Painter.isActive())
        Painter.end();
    // A malformed document yields a null image even when some shapes were already drawn.
    if (Reader.hasError())
        return {};
    return Image;
}

QImage ProgramIconImage(int Size) {
    QFile File(QStringLiteral(":/quellar/Quellar.svg"));
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return DrawSvgShapes(File.readAll(), Size);
}

QIcon ProgramIcon() {
    QIcon Icon;
    for (const int Size : {16, 32, 48, 64})
        Icon.addPixmap(QPixmap::fromImage(ProgramIconImage(Size)));
    return Icon;
}

} // namespace quellar
