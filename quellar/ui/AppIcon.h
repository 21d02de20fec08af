// The program's icon, drawn from the SVG file in the program's resources. Only the few
// shapes that file uses are read (rect, circle, line with fill, stroke and stroke-width),
// so no SVG library is needed.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace quellar {

// Draws the shapes of Svg, scaled from its viewBox to Size × Size pixels, on a
// transparent image; a null image when Svg is no SVG document.
QImage DrawSvgShapes(const QByteArray& Svg, int Size);

// Quellar's icon at Size × Size pixels.
QImage ProgramIconImage(int Size);
QIcon ProgramIcon();

} // namespace quellar
